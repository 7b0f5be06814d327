#include "toolkit/display/wayland/WaylandBuffers.h"

#include "toolkit/display/DisplayLook.h"
#include "toolkit/display/wayland/WaylandContext.h"
#include "toolkit/display/wayland/WaylandOutputs.h"
#include "toolkit/display/wayland/WaylandRegistry.h"

#include "viewporter-client.h"

#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Damage rectangles a commit names at most; beyond, it names the box around them.
constexpr size_t kMostDamageRects = 16;

} // namespace

// What the compositor knows a window's frame memory by: a pool over the memory's file and
// a buffer of the frame's size in it. Display thread only.
struct WaylandFrameMemory::Attachment {
    WaylandBuffers* owner = nullptr;
    wl_shm_pool* pool = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 0, height = 0, stride = 0;
    // The compositor may read the buffer: from its attach until its release.
    bool busy = false;
    NativeWindowId heldBy = 0; // the window whose surface it was attached to

    ~Attachment() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pool)
            wl_shm_pool_destroy(pool);
    }
};

WaylandBuffers::WaylandBuffers(WaylandContext& context, WaylandRegistry& registry,
                               const WaylandOutputs& outputs)
    : fContext(context), fRegistry(registry), fOutputs(outputs) {}

void WaylandBuffers::Present(WaylandWindow& w, DisplayFrame frame) {
    w.frame = frame;
    if (frame.dirty.empty()) {
        w.fullDamage = true;
    } else {
        // Frames that wait for the compositor add up; a long list becomes the whole.
        w.damage.insert(w.damage.end(), frame.dirty.begin(), frame.dirty.end());
        if (w.damage.size() > kMostDamageRects) {
            BRect all;
            for (const BRect& d : w.damage)
                all = all | d;
            w.damage.assign(1, all);
        }
    }
    CommitLatestFrame(w);
}

WaylandShmBuffer* WaylandBuffers::FreeBuffer(WaylandWindow& w, int width, int height) {
    std::erase_if(w.buffers, [&](const auto& b) {
        return !b->busy && (b->width != width || b->height != height);
    });
    for (auto& b : w.buffers)
        if (!b->busy)
            return b.get();
    if (w.buffers.size() >= 3)
        return nullptr;
    auto made = WaylandShmBuffer::Make(fRegistry.shm, width, height);
    if (!made)
        return nullptr;
    w.buffers.push_back(std::move(made));
    return w.buffers.back().get();
}

wl_buffer* WaylandBuffers::AttachedBuffer(const WaylandFrameMemory& memory, const DisplayFrame& f) {
    WaylandFrameMemory::Attachment* a = memory.GetAttachment();
    if (!a) {
        a = new WaylandFrameMemory::Attachment;
        a->owner = this;
        a->pool = wl_shm_create_pool(fRegistry.shm, memory.File(), int32(memory.Size()));
        fAttachments.insert(a);
        memory.SetAttachment(a);
    }
    if (a->buffer && (a->width != f.width || a->height != f.height || a->stride != f.stride)) {
        if (a->busy)
            return nullptr;
        wl_buffer_destroy(a->buffer);
        a->buffer = nullptr;
    }
    if (!a->buffer) {
        a->buffer = wl_shm_pool_create_buffer(a->pool, 0, f.width, f.height, f.stride,
                                              WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(a->buffer, &kAttachedListener, a);
        a->width = f.width;
        a->height = f.height;
        a->stride = f.stride;
    }
    return a->buffer;
}

void WaylandBuffers::AttachedReleased(void* data, wl_buffer*) {
    auto* a = static_cast<WaylandFrameMemory::Attachment*>(data);
    a->owner->Released(a);
}

const wl_buffer_listener WaylandBuffers::kAttachedListener = {AttachedReleased};

void WaylandBuffers::Forget(WaylandFrameMemory::Attachment* a) {
    if (fAttachments.erase(a) != 0)
        delete a;
}

void WaylandBuffers::Destroy() {
    for (WaylandFrameMemory::Attachment* a : fAttachments)
        delete a;
    fAttachments.clear();
}

void WaylandBuffers::Released(WaylandFrameMemory::Attachment* a) {
    a->busy = false;
    WaylandWindow* w = fContext.NativeOf(a->heldBy);
    if (!w)
        return;
    std::vector<std::shared_ptr<const FrameMemory>> released;
    for (auto h = w->held.begin(); h != w->held.end();) {
        if (h->attachment == a) {
            released.push_back(std::move(h->frame));
            h = w->held.erase(h);
        } else {
            ++h;
        }
    }
    // Letting go of the frame may free its memory, and with it `a`.
    released.clear();
    if (w->paintWaiting && !w->frameCallback)
        CommitLatestFrame(*w);
}

void WaylandBuffers::SurfaceGone(WaylandWindow& w) {
    if (w.frameCallback)
        wl_callback_destroy(w.frameCallback);
    w.frameCallback = nullptr;
    // The compositor lets go of buffers on a destroyed surface without saying so.
    for (auto& b : w.buffers)
        b->busy = false;
    // A release that comes all the same must not free a frame attached again later:
    // the buffers go, and the memory gets new ones when it is attached next.
    for (WaylandWindow::Held& h : w.held) {
        wl_buffer_destroy(h.attachment->buffer);
        h.attachment->buffer = nullptr;
        h.attachment->busy = false;
    }
    w.held.clear();
}

bool WaylandBuffers::CommitLatestFrame(WaylandWindow& w) {
    const WaylandContext::Model::Window* m = fContext.model.Find(w.id);
    if (!w.Mapped() || !w.configured || !m)
        return false;
    if (w.frameCallback) {
        w.paintWaiting = true;
        return false;
    }
    const DisplayFrame& f = w.frame;
    // Through a viewport a frame drawn at a scale the window no longer has would be shown
    // at another size, where the compositor places the window by it: the window draws
    // again at its new scale, and that frame goes.
    if (w.viewport && f.pixels && f.scale != m->scale) {
        w.paintWaiting = true;
        return false;
    }
    // A frame is shown at the scale it was drawn with, which lags the window's own for
    // a frame when that changes; with no frame yet the window's scale stands. Without a
    // viewport the compositor takes whole scales only.
    PixelScale scale = (f.pixels ? f.scale : m->scale).Clamped(1, 3);
    if (!w.viewport)
        scale = scale.Whole();
    // The border is a line of the look, as many device pixels wide as a line is.
    const int b = m->Border() * scale.Whole();
    const int cw = scale.ToDevice(std::max(m->width, 1));
    const int ch = scale.ToDevice(std::max(m->height, 1));
    const int width = cw + 2 * b, height = ch + 2 * b;
    // A frame that fills the whole surface is attached as it is, from the memory the
    // window drew it in; one with a border round it, or of a size the window no longer
    // has, is copied into a buffer of the display's own.
    const auto* lent = dynamic_cast<const WaylandFrameMemory*>(f.pixels.get());
    wl_buffer* attached = nullptr;
    if (lent && b == 0 && f.width == width && f.height == height && f.stride >= width * 4 &&
        f.stride % 4 == 0 && size_t(f.stride) * size_t(f.height) <= lent->Size())
        attached = AttachedBuffer(*lent, f);
    if (attached) {
        w.paintWaiting = false;
        WaylandFrameMemory::Attachment* a = lent->GetAttachment();
        if (!a->busy) {
            a->busy = true;
            a->heldBy = w.id;
            w.held.push_back({a, f.pixels});
        }
        wl_surface_attach(w.surface, attached, 0, 0);
        Commit(w, width, height, scale);
        return true;
    }
    WaylandShmBuffer* buffer = FreeBuffer(w, width, height);
    if (!buffer) {
        w.paintWaiting = true; // a buffer's release brings the next try
        return false;
    }
    w.paintWaiting = false;
    if (b > 0) {
        buffer->Fill(0, 0, width, b, kFloatingBorderColor);
        buffer->Fill(0, height - b, width, b, kFloatingBorderColor);
        buffer->Fill(0, 0, b, height, kFloatingBorderColor);
        buffer->Fill(width - b, 0, b, height, kFloatingBorderColor);
    }
    if (f.pixels && f.width >= cw && f.height >= ch && f.stride >= cw * 4) {
        const uint8* source = f.pixels->Data();
        for (int y = 0; y < ch; y++)
            std::memcpy(buffer->data + size_t(y + b) * size_t(buffer->stride) + size_t(b) * 4,
                        source + size_t(y) * size_t(f.stride), size_t(cw) * 4);
    } else {
        buffer->Fill(b, b, cw, ch, kUnpaintedColor);
    }
    wl_surface_attach(w.surface, buffer->buffer, 0, 0);
    buffer->busy = true;
    Commit(w, width, height, scale);
    return true;
}

void WaylandBuffers::Commit(WaylandWindow& w, int width, int height, PixelScale scale) {
    const WaylandContext::Model::Window* m = fContext.model.Find(w.id);
    const int b = m ? m->Border() * scale.Whole() : 0;
    if (w.viewport) {
        const double shown = (m ? fOutputs.ShownScale(*m) : scale).Value();
        const int dw = std::max(1, int(std::lround(width / shown)));
        const int dh = std::max(1, int(std::lround(height / shown)));
        if (dw != w.destinationWidth || dh != w.destinationHeight) {
            wp_viewport_set_destination(w.viewport, dw, dh);
            w.destinationWidth = dw;
            w.destinationHeight = dh;
        }
        if (width != w.bufferWidth || height != w.bufferHeight)
            w.fullDamage = true;
        w.bufferWidth = width;
        w.bufferHeight = height;
    } else if (scale.Whole() != w.committedScale) {
        wl_surface_set_buffer_scale(w.surface, scale.Whole());
        w.committedScale = scale.Whole();
        w.fullDamage = true;
    }
    if (w.fullDamage || w.damage.empty()) {
        wl_surface_damage_buffer(w.surface, 0, 0, width, height);
    } else {
        for (const BRect& d : w.damage) {
            const int left = int(std::floor(d.left)), top = int(std::floor(d.top));
            const int right = int(std::ceil(d.right)), bottom = int(std::ceil(d.bottom));
            const int x = scale.ToDevice(left), y = scale.ToDevice(top);
            wl_surface_damage_buffer(w.surface, x + b, y + b, scale.ToDevice(right + 1) - x,
                                     scale.ToDevice(bottom + 1) - y);
        }
    }
    w.fullDamage = false;
    w.damage.clear();
    w.frameCallback = wl_surface_frame(w.surface);
    wl_callback_add_listener(w.frameCallback, &kFrameListener, &w);
    wl_surface_commit(w.surface);
}

void WaylandBuffers::FrameDone(void* data, wl_callback* callback, uint32) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    wl_callback_destroy(callback);
    w->frameCallback = nullptr;
    if (w->paintWaiting)
        w->bufferOwner->CommitLatestFrame(*w);
}

const wl_callback_listener WaylandBuffers::kFrameListener = {FrameDone};
