/*
 * Keeps the list of the compositor's outputs and works out from it the screen frame, the work area
 * and the scale of the windows. Output events only record values in the list; Done, Remove and
 * Preferred then lead to UpdateScales, which recomputes everything and ends with Deliver. The
 * results other callers read (fScreen, fDefaultScale, fScales) are copies guarded by fInfoLock,
 * while the output list, the windows and the model are used without that lock.
 */
#include "toolkit/display/wayland/WaylandOutputs.h"

#include "toolkit/display/wayland/WaylandContext.h"
#include "toolkit/display/wayland/WaylandRegistry.h"

#include <wayland-client.h>

#include <algorithm>
#include <cmath>

WaylandOutputs::WaylandOutputs(WaylandContext& context, const WaylandRegistry& registry)
    : fContext(context), fRegistry(registry) {}

// The listener gets this object rather than the entry, because entries move when the vector grows;
// each handler looks its entry up again with Find. Scales wait for Done.
void WaylandOutputs::Add(uint32 name, wl_output* output) {
    Output o;
    o.name = name;
    o.output = output;
    fOutputs.push_back(o);
    wl_output_add_listener(o.output, &kOutputListener, this);
}

void WaylandOutputs::Remove(uint32 name) {
    auto it = std::find_if(fOutputs.begin(), fOutputs.end(),
                           [name](const Output& o) { return o.name == name; });
    if (it == fOutputs.end())
        return;
    // Windows hold bare wl_output pointers, so these go before the output is destroyed; a stale
    // one could match a later output at the same address.
    for (auto& [id, w] : fContext.windows)
        std::erase(w->entered, it->output);
    wl_output_destroy(it->output);
    fOutputs.erase(it);
    UpdateScales();
}

void WaylandOutputs::Destroy() {
    for (Output& o : fOutputs)
        wl_output_destroy(o.output);
    fOutputs.clear();
}

void WaylandOutputs::Geometry(void*, wl_output*, int32, int32, int32, int32, int32, const char*,
                              const char*, int32) {}

// An output may announce several modes; only the current one counts. The size stays in device
// pixels until UpdateScreen divides it.
void WaylandOutputs::Mode(void* data, wl_output* output, uint32 flags, int32 width, int32 height,
                          int32) {
    if (!(flags & WL_OUTPUT_MODE_CURRENT))
        return;
    if (Output* o = static_cast<WaylandOutputs*>(data)->Find(output)) {
        o->width = width;
        o->height = height;
    }
}

// Ends a batch of output events, so a new size and a new scale take effect together.
void WaylandOutputs::Done(void* data, wl_output*) {
    static_cast<WaylandOutputs*>(data)->UpdateScales();
}

// At least 1, since UpdateScreen divides by it.
void WaylandOutputs::Scale(void* data, wl_output* output, int32 factor) {
    if (Output* o = static_cast<WaylandOutputs*>(data)->Find(output))
        o->scale = std::max(1, factor);
}

void WaylandOutputs::Name(void*, wl_output*, const char*) {}

void WaylandOutputs::Description(void*, wl_output*, const char*) {}

// Filled by position, in the order of the protocol's events. The empty handlers are needed:
// libwayland aborts on an event whose handler is null.
const wl_output_listener WaylandOutputs::kOutputListener = {Geometry, Mode, Done,
                                                            Scale,    Name, Description};

WaylandOutputs::Output* WaylandOutputs::Find(wl_output* output) {
    for (Output& o : fOutputs)
        if (o.output == output)
            return &o;
    return nullptr;
}

// Takes the first known output that a window has entered, in the model's order, or else the first
// in the list. Until the chosen output has a size, the previous frame stays.
void WaylandOutputs::UpdateScreen() {
    const Output* chosen = nullptr;
    for (const WaylandContext::Model::Window& m : fContext.model.Windows())
        if (WaylandWindow* w = fContext.NativeOf(m.id))
            for (wl_output* o : w->entered)
                if (!chosen)
                    chosen = Find(o);
    if (!chosen && !fOutputs.empty())
        chosen = &fOutputs.front();
    if (chosen && chosen->width > 0 && chosen->height > 0) {
        // The mode is in device pixels. At a fractional scale the output's whole scale is
        // rounded up, and its size in the compositor's pixels comes from the scale the
        // compositor prefers for windows.
        const double scale = fRegistry.Fractional() && fPreferredUnits > 0
                                 ? PixelScale::FromUnits(fPreferredUnits).Value()
                                 : double(chosen->scale);
        std::lock_guard guard(fInfoLock);
        // Right and bottom are inclusive, hence the 1 taken off: a mode 2880 wide gives a right
        // edge of 1439 at scale 2, and 1919 at scale 1.5.
        fScreen = BRect(0, 0, float(std::lround(chosen->width / scale) - 1),
                        float(std::lround(chosen->height / scale) - 1));
    }
}

// Relies on UpdateScreen having run, as the screen is the answer when no window has bounds.
void WaylandOutputs::UpdateWorkArea() {
    if (!fRegistry.Fractional() || fPreferredUnits == 0)
        return;
    BRect area = Screen();
    for (const auto& [id, w] : fContext.windows)
        if (w->boundsWidth > 0 && w->boundsHeight > 0)
            area = BRect(0, 0, float(w->boundsWidth - 1), float(w->boundsHeight - 1));
    fContext.model.SetWorkArea(area);
}

// The latest value also becomes the fallback for windows that have none of their own.
void WaylandOutputs::Preferred(WaylandWindow& w, int units) {
    if (units <= 0 || units == w.preferredUnits)
        return;
    w.preferredUnits = units;
    fPreferredUnits = units;
    UpdateScales();
}

// Looks at the window, then its owner, then that one's owner, and takes the first preferred scale
// found. A window that is its own owner ends the walk.
PixelScale WaylandOutputs::ShownScale(const WindowManagerModel::Window& m) const {
    const WindowManagerModel& model = fContext.model;
    // An owner's owner at most: an alert's front window has none.
    const WindowManagerModel::Window* at = &m;
    for (int step = 0; at && step < 3; step++) {
        if (auto it = fContext.windows.find(at->id);
            it != fContext.windows.end() && it->second->preferredUnits > 0)
            return PixelScale::FromUnits(it->second->preferredUnits);
        const NativeWindowId owner = model.OwnerOf(*at);
        at = owner != at->id ? model.Find(owner) : nullptr;
    }
    return model.DefaultScale();
}

void WaylandOutputs::UpdateScales() {
    using Model = WaylandContext::Model;
    Model& model = fContext.model;
    UpdateScreen();
    // Starting from 1 covers having no outputs. Outputs of scale 1 and 4 give 4, which the clamp
    // below makes 3.
    int whole = 1;
    for (const Output& o : fOutputs)
        whole = std::max(whole, o.scale);
    const bool fractional = fRegistry.Fractional();
    const PixelScale fallback = fractional && fPreferredUnits > 0
                                    ? PixelScale::FromUnits(fPreferredUnits).Clamped(1, 3)
                                    : PixelScale(std::clamp(whole, 1, 3));
    model.SetDefaultScale(fallback);
    UpdateWorkArea();
    // The ids are copied first, so that no iterator into the model's list is held while SetScale
    // changes the model.
    std::vector<NativeWindowId> ids;
    for (const Model::Window& m : model.Windows())
        ids.push_back(m.id);
    for (NativeWindowId id : ids) {
        const Model::Window* m = model.Find(id);
        WaylandWindow* w = fContext.NativeOf(id);
        if (!m || !w ||
            (m->windowSpec.kind != DisplayWindowKind::Titled && model.Find(m->windowSpec.parent)))
            continue; // it follows its parent
        if (fractional) {
            PixelScale scale = fallback;
            if (w->preferredUnits > 0)
                scale = PixelScale::FromUnits(w->preferredUnits).Clamped(1, 3);
            else if (m->IsModal() && model.FrontWindow())
                scale = model.Scale(model.FrontWindow());
            model.SetScale(id, model.FittingScale(m->width, m->height, scale));
            continue;
        }
        // 0 means that no output is known. A window on outputs of scale 1 and 2 gets 2; a placed
        // window that is on none keeps the scale it has.
        int scale = 0;
        for (wl_output* o : w->entered)
            if (const Output* output = Find(o))
                scale = std::max(scale, output->scale);
        // An alert of no window in particular stands over the front one.
        if (scale == 0 && !w->placed)
            scale = m->IsModal() && model.FrontWindow() ? model.Scale(model.FrontWindow()).Whole()
                                                        : fallback.Whole();
        if (scale > 0)
            model.SetScale(id, std::clamp(scale, 1, 3));
    }
    {
        // Taken after the loop, so that windows skipped there are copied with the scale the model
        // now holds for them. The lock is released before Deliver, as Screen and WindowScale take
        // it too.
        std::lock_guard guard(fInfoLock);
        fDefaultScale = fallback;
        for (const Model::Window& m : model.Windows())
            fScales[m.id] = m.scale;
    }
    fContext.Deliver();
}

BRect WaylandOutputs::Screen() const {
    std::lock_guard guard(fInfoLock);
    return fScreen;
}

PixelScale WaylandOutputs::WindowScale(NativeWindowId id) const {
    std::lock_guard guard(fInfoLock);
    auto it = fScales.find(id);
    return it != fScales.end() ? it->second : fDefaultScale;
}

// Gives WindowScale an answer for a new window before UpdateScales next runs.
void WaylandOutputs::SetInitialScale(NativeWindowId id, const DisplayWindowSpec& windowSpec) {
    std::lock_guard guard(fInfoLock);
    auto parent = fScales.find(windowSpec.parent);
    fScales[id] = windowSpec.kind != DisplayWindowKind::Titled && parent != fScales.end()
                      ? parent->second
                      : fDefaultScale;
}

// UpdateScales only adds or overwrites entries, so a window's entry stays until it is erased here.
void WaylandOutputs::Forget(NativeWindowId id) {
    std::lock_guard guard(fInfoLock);
    fScales.erase(id);
}
