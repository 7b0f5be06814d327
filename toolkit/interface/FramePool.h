#pragma once

#include "toolkit/support/BRect.h"
#include "toolkit/support/SupportDefs.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class Canvas;
class FrameMemory;

// Private to the window layer. The copies of a window's back buffer that it lends to
// the display, one per presented frame. The display keeps a frame until the next one
// replaces it, so the window cannot draw into what it lent; but a copy the display has
// let go of is brought up to date by copying only what changed since it was last lent,
// instead of the whole back buffer every frame.
class FramePool {
public:
    FramePool();
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // The back buffer changed in `region` (logical pixels); told of every update,
    // presented or not.
    void Changed(const std::vector<BRect>& region);
    // Where a copy's memory comes from: the display's, so that it can show the copy
    // without copying it again.
    using Allocator = std::function<std::shared_ptr<FrameMemory>(size_t size)>;
    // A copy of `canvas` as it is now, safe to read from any thread for as long as it
    // is held. New copies take their memory from `allocate`.
    std::shared_ptr<const FrameMemory> Lend(const Canvas& canvas, const Allocator& allocate);

private:
    struct Copy;
    std::vector<std::shared_ptr<Copy>> fCopies;
};
