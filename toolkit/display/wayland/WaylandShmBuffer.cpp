/*
 * Keeps a frame's pixels in a memory file that this process maps for drawing and the compositor
 * reads through a wl_buffer. Make builds the two together, Fill paints into the mapping, and the
 * compositor's release event clears `busy`. The listener holds a plain pointer to the object, so
 * the object must stay at its address until the destructor has destroyed the buffer.
 */
#include "toolkit/display/wayland/WaylandShmBuffer.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace {

void Released(void* data, wl_buffer*) {
    static_cast<WaylandShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {Released};

} // namespace

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::Make(wl_shm* shm, int width, int height) {
    auto b = std::make_unique<WaylandShmBuffer>();
    b->width = width;
    b->height = height;
    b->stride = width * 4;
    b->size = size_t(b->stride) * size_t(height);
    int fd = memfd_create("atomarium-frame", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (ftruncate(fd, off_t(b->size)) != 0) {
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    b->data = static_cast<uint8*>(data);
    // The pool and the descriptor are needed only to make the buffer: the buffer keeps the
    // compositor's memory alive and the mapping outlives the close.
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32(b->size));
    b->buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, b->stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
    return b;
}

WaylandShmBuffer::~WaylandShmBuffer() {
    if (buffer)
        wl_buffer_destroy(buffer);
    if (data)
        munmap(data, size);
}

void WaylandShmBuffer::Fill(int left, int top, int fillWidth, int fillHeight, rgb_color c) {
    const uint32 pixel = (uint32(c.red) << 16) | (uint32(c.green) << 8) | uint32(c.blue);
    // Clipped to the buffer: `left` -5 with `fillWidth` 20 paints columns 0 to 14.
    for (int y = std::max(top, 0); y < std::min(top + fillHeight, height); y++) {
        uint32* row = reinterpret_cast<uint32*>(data + size_t(y) * size_t(stride));
        for (int x = std::max(left, 0); x < std::min(left + fillWidth, width); x++)
            row[x] = pixel;
    }
}
