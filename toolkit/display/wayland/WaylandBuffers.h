#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/display/wayland/WaylandFrameMemory.h"

#include <set>

struct WaylandContext;
struct WaylandShmBuffer;
struct WaylandWindow;
class WaylandOutputs;
class WaylandRegistry;
struct wl_buffer;
struct wl_buffer_listener;
struct wl_callback;
struct wl_callback_listener;

// Frames on the screen: a window's latest frame attached to its surface, from the frame
// memory the window drew it in where it fills the surface, else copied into a wl_shm
// buffer of the display's own; the damage named with each commit, and the pace the
// compositor's frame callbacks set. Display thread only.
class WaylandBuffers {
public:
    WaylandBuffers(WaylandContext& context, WaylandRegistry& registry,
                   const WaylandOutputs& outputs);
    WaylandBuffers(const WaylandBuffers&) = delete;
    WaylandBuffers& operator=(const WaylandBuffers&) = delete;

    // Takes `frame` as the window's latest, with its damage, and shows it when it can.
    void Present(WaylandWindow& w, DisplayFrame frame);
    // Puts the latest frame on the screen. While the compositor has not shown the last
    // one (no frame callback yet, as for a hidden window) it only notes that a paint
    // is due, so frames that nobody can see cost nothing. Whether it committed one.
    bool CommitLatestFrame(WaylandWindow& w);
    // The window's surface has just been destroyed: its frame callback and buffers with it.
    void SurfaceGone(WaylandWindow& w);
    // Frame memory has gone, so no window holds a frame in it; its attachment goes too.
    void Forget(WaylandFrameMemory::Attachment* a);
    // Lets go of the attachments of frame memory that is still there.
    void Destroy();

private:
    static void FrameDone(void* data, wl_callback* callback, uint32 time);
    static const wl_callback_listener kFrameListener;
    static void AttachedReleased(void* data, wl_buffer* buffer);
    static const wl_buffer_listener kAttachedListener;

    // A buffer of that size that the compositor is not reading, made when none is free.
    WaylandShmBuffer* FreeBuffer(WaylandWindow& w, int width, int height);
    // The buffer that shows frame `f` straight from its memory, made on first use; null
    // when the memory cannot show it so (it is still being read at another size).
    wl_buffer* AttachedBuffer(const WaylandFrameMemory& memory, const DisplayFrame& f);
    // The compositor is done with a frame attached as it is: the window may draw into its
    // memory again, and a paint that waited for a buffer may go on.
    void Released(WaylandFrameMemory::Attachment* a);
    // Commits the buffer just attached, `width` × `height` device pixels at `scale`, with
    // the damage since the last commit, and asks to hear when it is shown.
    //
    // With a viewport the buffer's scale stays 1, and the viewport shows it at the size it
    // takes at the scale the compositor shows the window at: the window's own size unless
    // it had to take a smaller scale to fit.
    void Commit(WaylandWindow& w, int width, int height, PixelScale scale);

    WaylandContext& fContext;
    WaylandRegistry& fRegistry;
    const WaylandOutputs& fOutputs;
    // The attachments of frame memory that is still there.
    std::set<WaylandFrameMemory::Attachment*> fAttachments;
};
