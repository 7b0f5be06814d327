#pragma once

#include "toolkit/display/FrameMemory.h"

#include <cstdint>
#include <functional>
#include <memory>

// Frame memory in a System V shared memory segment, which the X server attaches and
// reads in place (MIT-SHM), so that a frame goes to the screen without being copied
// into requests.
class X11FrameMemory : public FrameMemory {
public:
    // `segment` is the server's name for it; `detach` is called with that name when the
    // memory goes, to tell the server. Null when the system gives no segment.
    static std::shared_ptr<X11FrameMemory> Create(size_t size, uint32_t segment,
                                                  std::function<void(uint32_t)> detach);
    ~X11FrameMemory() override;

    int SystemId() const { return fSystemId; }
    uint32_t Segment() const { return fSegment; }

    // Whether the server has attached the segment; only then may a frame in it be put
    // by its name. Set and read on the display thread.
    bool Attached() const { return fAttached; }
    void SetAttached(bool attached) { fAttached = attached; }
    // Marks the segment to go once the last process lets go of it: after the server has
    // attached it, or failed to, so that no segment outlives the program.
    void Release();

private:
    X11FrameMemory(uint8* data, size_t size, int systemId, uint32_t segment,
                   std::function<void(uint32_t)> detach);

    int fSystemId;
    uint32_t fSegment;
    std::function<void(uint32_t)> fDetach;
    bool fAttached = false;
    bool fReleased = false;
};
