#pragma once

#include "toolkit/display/Display.h"

#include <memory>
#include <optional>
#include <string>

// Real windows on a Wayland compositor, through xdg-shell. One thread of its own owns
// the connection: it sleeps in poll() on the compositor's socket, a wake-up descriptor
// for requests and the pipes of clipboard transfers, so an idle program uses no
// processor time.
//
// Windows keep the toolkit's screen coordinates although Wayland has none: a toplevel
// stands where the compositor puts it, and a pop-up is placed relative to the window it
// belongs to, at the offset the two frames have in the toolkit's coordinates, so that
// it shows where it shows on X11. Pop-ups are xdg_popups without a grab and with an
// empty input region: the pointer passes through them to the window beneath.
//
// Which window is active, hovered or blocked by an alert is the shared window-manager
// model's to say; this display keeps the protocol's side of each window. Title bars come
// from the compositor through xdg-decoration, or from libdecor where it offers none and
// the window's state shows one (not fullscreen, not tiled): libdecor is loaded only then.
//
// A lost compositor or a protocol error ends the program: one line on stderr, status 1.
class WaylandDisplay final : public Display {
public:
    // Connects to the compositor named by WAYLAND_DISPLAY; null when that fails, with
    // *error set to one line fit to print.
    static std::unique_ptr<WaylandDisplay> Open(std::string* error);
    ~WaylandDisplay() override;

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
    // Through text-input-v3 where the compositor offers it; nothing elsewhere.
    void SetTextInput(NativeWindowId id, const DisplayTextInput& state) override;
    void SetPointerShape(NativeWindowId id, DisplayPointerShape shape) override;
    // Shared memory the compositor maps, so that a frame is attached without a copy.
    std::shared_ptr<FrameMemory> NewFrameMemory(NativeWindowId id, size_t size) override;
    BRect ScreenFrame() const override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    // The compositor's primary selection, where it offers one (primary-selection).
    void SetPrimarySelection(const std::string& text) override;
    void RequestPrimarySelection(std::function<void(std::optional<std::string>)> done) override;

    // Answered on the display thread once the owner has sent the text whole; nullopt
    // when there is none or the owner sent nothing for a second.
    void RequestClipboardText(std::function<void(std::optional<std::string>)> done) override;

    // The largest scale of the outputs the window is on (of all outputs before it is on
    // one); a pop-up's or an alert's is its parent's. Frames are shown at the scale they
    // were drawn with, through the surface's buffer scale.
    PixelScale WindowScale(NativeWindowId id) const override;

    struct Impl;

private:
    explicit WaylandDisplay(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> fImpl;
};
