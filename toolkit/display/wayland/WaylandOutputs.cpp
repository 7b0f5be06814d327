#include "toolkit/display/wayland/WaylandOutputs.h"

#include "toolkit/display/wayland/WaylandContext.h"

#include <wayland-client.h>

#include <algorithm>

WaylandOutputs::WaylandOutputs(WaylandContext& context) : fContext(context) {}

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

void WaylandOutputs::Mode(void* data, wl_output* output, uint32 flags, int32 width, int32 height,
                          int32) {
    if (!(flags & WL_OUTPUT_MODE_CURRENT))
        return;
    if (Output* o = static_cast<WaylandOutputs*>(data)->Find(output)) {
        o->width = width;
        o->height = height;
    }
}

void WaylandOutputs::Done(void* data, wl_output*) {
    static_cast<WaylandOutputs*>(data)->UpdateScales();
}

void WaylandOutputs::Scale(void* data, wl_output* output, int32 factor) {
    if (Output* o = static_cast<WaylandOutputs*>(data)->Find(output))
        o->scale = std::max(1, factor);
}

void WaylandOutputs::Name(void*, wl_output*, const char*) {}

void WaylandOutputs::Description(void*, wl_output*, const char*) {}

const wl_output_listener WaylandOutputs::kOutputListener = {Geometry, Mode, Done,
                                                            Scale,    Name, Description};

WaylandOutputs::Output* WaylandOutputs::Find(wl_output* output) {
    for (Output& o : fOutputs)
        if (o.output == output)
            return &o;
    return nullptr;
}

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
        std::lock_guard guard(fInfoLock);
        fScreen = BRect(0, 0, float(chosen->width / chosen->scale - 1),
                        float(chosen->height / chosen->scale - 1));
    }
}

void WaylandOutputs::UpdateScales() {
    using Model = WaylandContext::Model;
    Model& model = fContext.model;
    UpdateScreen();
    int fallback = 1;
    for (const Output& o : fOutputs)
        fallback = std::max(fallback, o.scale);
    fallback = std::clamp(fallback, 1, 3);
    model.SetDefaultScale(fallback);
    std::vector<NativeWindowId> ids;
    for (const Model::Window& m : model.Windows())
        ids.push_back(m.id);
    for (NativeWindowId id : ids) {
        const Model::Window* m = model.Find(id);
        WaylandWindow* w = fContext.NativeOf(id);
        if (!m || !w ||
            (m->windowSpec.kind != DisplayWindowKind::Titled && model.Find(m->windowSpec.parent)))
            continue; // it follows its parent
        int scale = 0;
        for (wl_output* o : w->entered)
            if (const Output* output = Find(o))
                scale = std::max(scale, output->scale);
        // An alert of no window in particular stands over the front one.
        if (scale == 0 && !w->placed)
            scale = m->IsModal() && model.FrontWindow() ? model.Scale(model.FrontWindow()).Whole()
                                                        : fallback;
        if (scale > 0)
            model.SetScale(id, std::clamp(scale, 1, 3));
    }
    {
        std::lock_guard guard(fInfoLock);
        fDefaultScale = fallback;
        for (const Model::Window& m : model.Windows())
            fScales[m.id] = m.scale.Whole();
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

void WaylandOutputs::SetInitialScale(NativeWindowId id, const DisplayWindowSpec& windowSpec) {
    std::lock_guard guard(fInfoLock);
    auto parent = fScales.find(windowSpec.parent);
    fScales[id] = windowSpec.kind != DisplayWindowKind::Titled && parent != fScales.end()
                      ? parent->second
                      : fDefaultScale;
}

void WaylandOutputs::Forget(NativeWindowId id) {
    std::lock_guard guard(fInfoLock);
    fScales.erase(id);
}
