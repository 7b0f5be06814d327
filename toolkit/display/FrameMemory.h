#pragma once

#include "toolkit/support/SupportDefs.h"

#include <cstddef>
#include <memory>

// The pixels of frames a window lends its display. Plain heap memory unless the display
// hands out memory of its own (memory its server reads in place, say): see
// Display::NewFrameMemory.
class FrameMemory {
public:
    // Heap memory of `size` bytes, zeroed.
    explicit FrameMemory(size_t size);
    virtual ~FrameMemory();
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;

    uint8* Data() { return fData; }
    const uint8* Data() const { return fData; }
    size_t Size() const { return fSize; }

protected:
    // Memory that a subclass maps itself and lets go of in its destructor.
    FrameMemory(uint8* data, size_t size) : fData(data), fSize(size) {}

private:
    std::unique_ptr<uint8[]> fHeap;
    uint8* fData = nullptr;
    size_t fSize = 0;
};
