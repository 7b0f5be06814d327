/*
 * Allocates zeroed heap memory; fHeap is declared first, so fData can point into it.
 */
#include "toolkit/display/FrameMemory.h"

FrameMemory::FrameMemory(size_t size)
    : fHeap(std::make_unique<uint8[]>(size)), fData(fHeap.get()), fSize(size) {}

FrameMemory::~FrameMemory() = default;
