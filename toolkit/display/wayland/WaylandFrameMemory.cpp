/*
 * Backs a frame with an anonymous file that is sized and then mapped shared, so whoever maps the
 * same descriptor sees the pixels as drawn. The object owns both mapping and descriptor, and its
 * destructor hands over a remaining attachment before releasing them.
 */
#include "toolkit/display/wayland/WaylandFrameMemory.h"

#include <sys/mman.h>
#include <unistd.h>

std::shared_ptr<WaylandFrameMemory>
WaylandFrameMemory::Create(size_t size, std::function<void(Attachment*)> gone) {
    if (size == 0)
        return nullptr;
    const int file = memfd_create("atomarium-frame", MFD_CLOEXEC);
    if (file < 0)
        return nullptr;
    // A new memfd is empty, and touching mapped pages beyond a file's end raises SIGBUS, so the
    // length is set before mapping.
    if (ftruncate(file, off_t(size)) != 0) {
        close(file);
        return nullptr;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (data == MAP_FAILED) {
        close(file);
        return nullptr;
    }
    return std::shared_ptr<WaylandFrameMemory>(
        new WaylandFrameMemory(static_cast<uint8*>(data), size, file, std::move(gone)));
}

WaylandFrameMemory::WaylandFrameMemory(uint8* data, size_t size, int file,
                                       std::function<void(Attachment*)> gone)
    : FrameMemory(data, size), fFile(file), fGone(std::move(gone)) {}

WaylandFrameMemory::~WaylandFrameMemory() {
    // The compositor keeps its own mapping until the display destroys the pool.
    if (Attachment* attachment = fAttachment.exchange(nullptr); attachment && fGone)
        fGone(attachment);
    munmap(Data(), Size());
    close(fFile);
}
