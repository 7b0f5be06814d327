#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/display/WindowManagerModel.h"

#include <map>
#include <mutex>
#include <vector>

struct WaylandContext;
struct WaylandWindow;
class WaylandRegistry;
struct wl_output;
struct wl_output_listener;

// The compositor's outputs, and what follows from them: the screen reported to the
// toolkit and the scale each window draws at. Those two are read from other threads,
// under a lock; everything else runs on the display thread.
class WaylandOutputs {
public:
    WaylandOutputs(WaylandContext& context, const WaylandRegistry& registry);
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;

    void Add(uint32 name, wl_output* output);
    // The global `name` has gone; nothing when it was no output.
    void Remove(uint32 name);
    void Destroy();

    // The scales. A window draws at the largest scale of the outputs its surface is on,
    // so that it is sharp on each; one that has not been on an output yet at the largest
    // of all. Pop-ups and alerts follow the window they belong to (the model sees to
    // that). A shown window whose scale changed is told by a resize to its own size
    // (the model sends it once the scales are known), after which it draws at the new
    // scale.
    //
    // Where the compositor scales by fractions, a toplevel draws at the scale the
    // compositor prefers for it (before it said, at the latest it preferred for any), or
    // at the largest that lets it fit the work area: the latest configure bounds of a
    // toplevel, else the screen. Its buffer is shown through its viewport.
    void UpdateScales();
    // The compositor prefers `units` 120ths for the toplevel `w`.
    void Preferred(WaylandWindow& w, int units);
    // The scale the compositor shows a window's surface at, in device pixels per pixel of
    // its own: what it prefers for the window, or for the window a pop-up or an alert
    // follows; else the default.
    PixelScale ShownScale(const WindowManagerModel::Window& m) const;

    // Any thread.
    BRect Screen() const;
    PixelScale WindowScale(NativeWindowId id) const;
    // Sets the scale of a window about to be made: a pop-up's or an alert's parent's,
    // else the default.
    void SetInitialScale(NativeWindowId id, const DisplayWindowSpec& windowSpec);
    void Forget(NativeWindowId id);

private:
    struct Output {
        wl_output* output = nullptr;
        uint32 name = 0;
        int scale = 1;
        int width = 0, height = 0;
    };

    static void Geometry(void* data, wl_output* output, int32 x, int32 y, int32 physicalWidth,
                         int32 physicalHeight, int32 subpixel, const char* make, const char* model,
                         int32 transform);
    static void Mode(void* data, wl_output* output, uint32 flags, int32 width, int32 height,
                     int32 refresh);
    static void Done(void* data, wl_output* output);
    static void Scale(void* data, wl_output* output, int32 factor);
    static void Name(void* data, wl_output* output, const char* name);
    static void Description(void* data, wl_output* output, const char* description);
    static const wl_output_listener kOutputListener;

    Output* Find(wl_output* output);
    // The screen reported to the toolkit: the output the first window is on, else the
    // first output.
    void UpdateScreen();
    // The model's work area where windows can be drawn at any scale. The screen's size in
    // the compositor's pixels is known once it has said which scale it prefers; until
    // then nothing is fitted.
    void UpdateWorkArea();

    WaylandContext& fContext;
    const WaylandRegistry& fRegistry;
    std::vector<Output> fOutputs;
    int fPreferredUnits = 0; // the latest scale the compositor preferred for a toplevel

    mutable std::mutex fInfoLock; // guards the three below, read from other threads
    BRect fScreen{0, 0, 1023, 767};
    std::map<NativeWindowId, PixelScale> fScales; // each window's, as UpdateScales set it
    PixelScale fDefaultScale = 1;                 // for a window not placed on an output yet
};
