#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/PixelScale.h"
#include "toolkit/support/SupportDefs.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Canvas;
class FrameMemory;

// Private to the window layer. The frames a window draws into and lends to its display:
// the window draws each frame straight into memory the display gave it, so that the
// display can show the frame without copying it, and there is no back buffer besides.
// The display keeps a frame until it is done with it (until the next one replaces it
// and the server has read it), so the window never draws into what it lent: it draws
// the next frame into memory the display has let go of, after bringing that up to date
// by copying from the latest frame only what changed since it was last lent.
class FramePool {
public:
    FramePool();
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // Where the frames' memory comes from: the display's, so that it can show them
    // in place. The pool falls back on the heap when it gives none.
    using Allocator = std::function<std::shared_ptr<FrameMemory>(size_t size)>;
    // Begins a frame of `width` × `height` logical pixels at `scale`: a canvas that shows
    // the latest frame (what both sizes share of it, the rest black), over memory that
    // nobody else reads now. New memory comes from `allocate`. Valid until Finish.
    Canvas& Begin(int width, int height, PixelScale scale, const Allocator& allocate);
    // Ends the frame begun last, which differs from the one before in `region` (logical
    // pixels), and lends it: it stays as it is, safe to read from any thread, for as
    // long as it is held. The window draws the next frame elsewhere until then.
    std::shared_ptr<const FrameMemory> Finish(const std::vector<BRect>& region);
    // The scale of the latest frame; none before the first.
    std::optional<PixelScale> Scale() const;

    // For a display that keeps what the window shows itself, frames of parts only: one
    // canvas for each rectangle of `region` (logical pixels) of a window `width` ×
    // `height` logical pixels at `scale`, over the device pixels that rectangle covers
    // (at a fractional scale, from the window's left edge on: text comes out the same
    // only where it has the same place on its canvas), all in one piece of memory that
    // holds nothing else, with nothing of the earlier frames in it. The window paints
    // each in full. Valid until FinishParts; Places tells where each goes.
    std::vector<Canvas>& BeginParts(const std::vector<BRect>& region, int width, int height,
                                    PixelScale scale, const Allocator& allocate);
    // The parts begun last, as a DisplayFrame carries them, one for each canvas.
    const std::vector<DisplayFramePart>& Places() const { return fPlaces; }
    // Ends the parts begun last and lends their memory, as Finish does.
    std::shared_ptr<const FrameMemory> FinishParts();
    // Whether the latest frame was one of parts, which the pool keeps nothing of.
    bool DrawsParts() const { return fParts; }

private:
    struct Buffer;
    std::vector<std::shared_ptr<Buffer>> fBuffers;
    std::shared_ptr<Buffer> fLatest;  // the frame lent last
    std::shared_ptr<Buffer> fDrawing; // between Begin and Finish
    // Frames of parts: the memory kept for the next ones (small: see BeginParts), the
    // memory and canvases of those being drawn, and the scale of the latest.
    std::shared_ptr<Buffer> fScratch;
    std::vector<Canvas> fPartCanvases;
    std::vector<DisplayFramePart> fPlaces;
    std::optional<PixelScale> fPartScale;
    bool fParts = false;
};
