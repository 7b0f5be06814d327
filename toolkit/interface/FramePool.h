#pragma once

#include "toolkit/support/BRect.h"
#include "toolkit/support/SupportDefs.h"

#include <memory>
#include <vector>

class Canvas;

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
    // A copy of `canvas` as it is now, safe to read from any thread for as long as it
    // is held.
    std::shared_ptr<const std::vector<uint8>> Lend(const Canvas& canvas);

private:
    struct Copy;
    std::vector<std::shared_ptr<Copy>> fCopies;
};
