#pragma once

#include "toolkit/display/Display.h"

#include <memory>
#include <string>

// Real windows on an X server, through xcb. One thread of its own owns the connection:
// it sleeps in poll() on the connection and on a wake pipe, carries out the queued
// requests, turns the server's events into the WindowManagerModel's input and the
// model's decisions into requests (focus, stacking), presents frames and serves the
// clipboard. An idle program therefore uses no processor time.
//
// Windows are what a desktop expects: title, class (the application's command), pid,
// icon, fixed size hints, the close protocol; an alert (Modal) is a modal dialog
// transient for the window it belongs to and centred over it; a pop-up (Floating) is an
// override-redirect tooltip that the pointer passes through. Without a window manager the display
// keeps the rules itself (stacking, focus, fixed sizes).
//
// A broken connection ends the program with one line on stderr and status 1.
class X11Display final : public Display {
public:
    // Opens the display named by DISPLAY; null when that cannot be done (no server, a
    // screen of a kind not supported), with *error set to one line fit to print, such as
    // "cannot open a display: ...".
    static std::unique_ptr<X11Display> Open(std::string* error);
    ~X11Display() override;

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
    // Opens the input method XMODIFIERS names (XIM) the first time a view takes text.
    void SetTextInput(NativeWindowId id, const DisplayTextInput& state) override;
    void SetPointerShape(NativeWindowId id, DisplayPointerShape shape) override;
    // Shared memory the server reads frames from in place, where it can; else the heap.
    std::shared_ptr<FrameMemory> NewFrameMemory(NativeWindowId id, size_t size) override;
    // The server keeps each window's picture in a pixmap.
    bool KeepsContent(NativeWindowId id) const override;
    // The desktop's: GDK_SCALE where it is set, else Xft.dpi from the root's resources;
    // smaller for a window that would not fit the work area at it.
    PixelScale WindowScale(NativeWindowId id) const override;
    BRect ScreenFrame() const override;
    // _NET_WORKAREA's on the current desktop, followed as it changes; the screen
    // without a window manager that sets it.
    BRect WorkArea() const override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    void RequestClipboardText(std::function<void(std::optional<std::string>)> done) override;
    // PRIMARY, kept and fetched as the clipboard is.
    void SetPrimarySelection(const std::string& text) override;
    void RequestPrimarySelection(std::function<void(std::optional<std::string>)> done) override;

    // Microseconds from the start of Open to the end of the first frame put on a shown
    // window; 0 until then. For start-up measurements.
    bigtime_t FirstFrameLatency() const;
    // The kernel thread id of the display thread, to watch how often it wakes.
    int ThreadId() const;
    // The X window of a toolkit window (0 when it has none yet), for tests.
    uint32 NativeHandle(NativeWindowId id) const;

    struct Impl;

private:
    explicit X11Display(std::unique_ptr<Impl> impl);
    // `selection` is an atom.
    void RequestSelection(uint32 selection, std::function<void(std::optional<std::string>)> done);
    std::unique_ptr<Impl> fImpl;
};
