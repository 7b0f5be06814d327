#pragma once

#include "toolkit/display/Display.h"

#include <memory>
#include <string>

// Real windows through SDL2 (X11 or Wayland). One thread of its own makes every SDL
// call: it opens the video system, owns the native windows, sleeps in SDL_WaitEvent
// until input or a request arrives, presents frames and serves the clipboard. An idle
// program therefore uses no processor time and the thread wakes only for events.
//
// SDL and a window manager leave some of the toolkit's rules to the program, and this
// display keeps them itself: pop-ups are mapped without taking the keyboard focus and
// are kept on top, a 0-high window stays unmapped, a fixed-size window gets equal
// minimum and maximum sizes, and while a Modal window is shown the program's other
// windows get no pointer, key or close input (the rules of HeadlessDisplay).
class SdlDisplay final : public Display {
public:
    // Opens the display; null when none can be opened (no X server, say), with *error
    // set to one line fit to print, such as "cannot open a display: ...".
    static std::unique_ptr<SdlDisplay> Open(std::string* error);
    ~SdlDisplay() override;

    NativeWindowId CreateWindow(const DisplayWindowSpec& windowSpec,
                                DisplayEventSink sink) override;
    void DestroyWindow(NativeWindowId id) override;
    void ShowWindow(NativeWindowId id) override;
    void HideWindow(NativeWindowId id) override;
    void SetTitle(NativeWindowId id, const std::string& title) override;
    void MoveWindow(NativeWindowId id, BPoint leftTop) override;
    void ResizeWindow(NativeWindowId id, int width, int height) override;
    void ActivateWindow(NativeWindowId id) override;
    void RaiseWindow(NativeWindowId id) override;
    void PresentFrame(NativeWindowId id, DisplayFrame frame) override;
    BRect ScreenFrame() const override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    void SetQuitHandler(std::function<void()> handler) override;

    // Microseconds from the start of SDL_Init to the end of the first frame presented
    // on a shown window; 0 until then. For start-up measurements.
    bigtime_t FirstFrameLatency() const;
    // The kernel thread id of the display thread, to watch how often it wakes.
    int ThreadId() const;

    struct Impl;

private:
    explicit SdlDisplay(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> fImpl;
};
