#pragma once

#include "toolkit/display/FrameMemory.h"

#include <atomic>
#include <functional>
#include <memory>

// Frame memory in a shared-memory file that the compositor maps too (wl_shm), so that a
// window's frame is attached to its surface as it is, without being copied. The Wayland
// objects the compositor knows the memory by (its Attachment) are the display thread's:
// it makes them when it first attaches the memory, and is told when the memory goes.
class WaylandFrameMemory : public FrameMemory {
public:
    // The display thread's part, defined by the display.
    struct Attachment;
    // Null when the system gives no such memory. `gone` is called, on whichever thread
    // lets go of the memory last, with its attachment if it has one, for the display
    // to let go of that on its own thread.
    static std::shared_ptr<WaylandFrameMemory> Create(size_t size,
                                                      std::function<void(Attachment*)> gone);
    ~WaylandFrameMemory() override;

    // The file, for the display to share with the compositor.
    int File() const { return fFile; }
    Attachment* GetAttachment() const { return fAttachment.load(std::memory_order_acquire); }
    void SetAttachment(Attachment* attachment) const {
        fAttachment.store(attachment, std::memory_order_release);
    }

private:
    WaylandFrameMemory(uint8* data, size_t size, int file, std::function<void(Attachment*)> gone);

    int fFile;
    std::function<void(Attachment*)> fGone;
    // Set on the display thread while a frame in this memory is being shown, so through a
    // pointer to const.
    mutable std::atomic<Attachment*> fAttachment{nullptr};
};
