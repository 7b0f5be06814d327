/*
 * Wraps a private System V segment as frame memory: Create makes and maps it, Release marks it for
 * removal, and the destructor tells the server, releases and unmaps.
 */
#include "toolkit/display/x11/X11FrameMemory.h"

#include <sys/ipc.h>
#include <sys/shm.h>

std::shared_ptr<X11FrameMemory> X11FrameMemory::Create(size_t size, uint32_t segment,
                                                       std::function<void(uint32_t)> detach) {
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void* data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        // A segment outlives its process unless removed, and with no mapping there will be no
        // object to do it later.
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    return std::shared_ptr<X11FrameMemory>(
        new X11FrameMemory(static_cast<uint8*>(data), size, id, segment, std::move(detach)));
}

X11FrameMemory::X11FrameMemory(uint8* data, size_t size, int systemId, uint32_t segment,
                               std::function<void(uint32_t)> detach)
    : FrameMemory(data, size), fSystemId(systemId), fSegment(segment), fDetach(std::move(detach)) {}

void X11FrameMemory::Release() {
    // The destructor calls this again after an earlier release; the flag keeps the removal to one
    // request.
    if (fReleased)
        return;
    fReleased = true;
    shmctl(fSystemId, IPC_RMID, nullptr);
}

X11FrameMemory::~X11FrameMemory() {
    // The server keeps its own mapping until it is told to detach; ours can go now.
    if (fDetach)
        fDetach(fSegment);
    Release();
    shmdt(Data());
}
