#pragma once

#include "toolkit/support/SupportDefs.h"
#include "toolkit/support/rgb_color.h"

#include <cstddef>
#include <memory>

struct wl_buffer;
struct wl_shm;

// A frame's pixels in memory that the compositor reads: one shared-memory pool and
// buffer of its own, so that it can be freed alone when the window's size changes.
struct WaylandShmBuffer {
    // An XRGB buffer of `width` × `height` pixels; null when the system gives no memory.
    static std::unique_ptr<WaylandShmBuffer> Make(wl_shm* shm, int width, int height);
    ~WaylandShmBuffer();

    // Paints the part of the buffer that `left`, `top`, `width` and `height` cover.
    void Fill(int left, int top, int fillWidth, int fillHeight, rgb_color c);

    wl_buffer* buffer = nullptr;
    uint8* data = nullptr;
    size_t size = 0;
    int width = 0, height = 0, stride = 0;
    bool busy = false; // the compositor still reads it
};
