#include "toolkit/interface/FramePool.h"

#include "toolkit/display/FrameMemory.h"
#include "toolkit/render/Canvas.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// More buffers than this are not kept once the display lets go of them: a display that
// holds on to frames this long gets fresh memory each time.
constexpr size_t kMostBuffers = 3;
constexpr size_t kUsualBuffers = 2;
// A buffer that has missed more separate changes than this is brought up to date whole.
constexpr size_t kMostStale = 32;
// Memory for frames of parts up to this size is kept for the next frame, doubled
// at least so that a pop-up growing step by step gets new memory only now and then;
// larger frames (a whole window drawn again) get memory of their own, which goes once the
// display is done with it.
constexpr size_t kMostScratch = 512 * 1024;

// Copies from `from` into `to` what both sizes share, row by row.
void CopyOverlap(const Canvas& from, Canvas& to) {
    const int rows = std::min(from.Height(), to.Height());
    const size_t bytes = size_t(std::min(from.Width(), to.Width())) * 4;
    for (int y = 0; bytes > 0 && y < rows; ++y)
        std::memcpy(to.Data() + size_t(y) * size_t(to.Stride()),
                    from.Data() + size_t(y) * size_t(from.Stride()), bytes);
}

} // namespace

struct FramePool::Buffer {
    std::shared_ptr<FrameMemory> memory;
    Canvas canvas; // over `memory`
    // What changed in later frames since this buffer was last lent, in logical pixels;
    // `whole` when that is everything.
    std::vector<BRect> stale;
    bool whole = false;
    // Set while the display holds the buffer. Cleared, with release ordering, by whichever
    // thread lets go of it last, so that the window sees the display's reads finished
    // before it writes again.
    std::atomic<bool> lent{false};
};

FramePool::FramePool() = default;
FramePool::~FramePool() = default;

std::optional<PixelScale> FramePool::Scale() const {
    if (fParts)
        return fPartScale;
    return fLatest ? std::optional(fLatest->canvas.Scale()) : std::nullopt;
}

std::vector<Canvas>& FramePool::BeginParts(const std::vector<BRect>& region, int width, int height,
                                           PixelScale scale, const Allocator& allocate) {
    // Whole frames are of no more use: they do not see the parts drawn from now on.
    fBuffers.clear();
    fLatest.reset();
    fDrawing.reset();
    fParts = true;
    fPartCanvases.clear();
    fPlaces.clear();
    const Canvas whole = Canvas::Over(nullptr, width, height, scale);
    const PixelScale s = whole.Scale();
    size_t bytes = 0;
    for (const BRect& rect : region) {
        const int left = std::clamp(s.ToDevice(int(std::floor(rect.left))), 0, whole.Width());
        const int right = std::clamp(s.ToDevice(int(std::ceil(rect.right)) + 1), 0, whole.Width());
        const int top = std::clamp(s.ToDevice(int(std::floor(rect.top))), 0, whole.Height());
        const int bottom =
            std::clamp(s.ToDevice(int(std::ceil(rect.bottom)) + 1), 0, whole.Height());
        DisplayFramePart place{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
        place.column = s.IsWhole() ? 0 : left;
        place.stride = (place.column + place.width) * 4;
        place.offset = bytes;
        fPlaces.push_back(place);
        bytes += size_t(place.stride) * size_t(place.height);
    }

    std::shared_ptr<Buffer> buffer;
    if (fScratch && !fScratch->lent.load(std::memory_order_acquire) &&
        fScratch->memory->Size() >= bytes) {
        buffer = fScratch;
        // Nothing of an earlier frame shows where a view leaves a pixel unpainted.
        std::memset(buffer->memory->Data(), 0, bytes);
    } else {
        buffer = std::make_shared<Buffer>();
        size_t size = bytes;
        const bool keep = bytes <= kMostScratch;
        if (keep && fScratch)
            size = std::min(kMostScratch, std::max(bytes, fScratch->memory->Size() * 2));
        if (keep && !(fScratch && fScratch->lent.load(std::memory_order_acquire)))
            fScratch.reset(); // let go of it before asking for more
        buffer->memory = allocate ? allocate(std::max<size_t>(size, 4)) : nullptr;
        if (!buffer->memory || buffer->memory->Size() < size)
            buffer->memory = std::make_shared<FrameMemory>(std::max<size_t>(size, 4));
        if (keep)
            fScratch = buffer;
    }
    for (const DisplayFramePart& place : fPlaces)
        fPartCanvases.push_back(Canvas::Part(buffer->memory->Data() + place.offset,
                                             place.x - place.column, place.y, place.stride / 4,
                                             place.height, s));
    fDrawing = buffer;
    fPartScale = s;
    return fPartCanvases;
}

std::shared_ptr<const FrameMemory> FramePool::FinishParts() {
    std::shared_ptr<Buffer> buffer = std::move(fDrawing);
    fDrawing.reset();
    fPartCanvases.clear();
    if (!buffer)
        return nullptr;
    buffer->lent.store(true, std::memory_order_relaxed);
    return std::shared_ptr<const FrameMemory>(buffer->memory.get(), [buffer](const FrameMemory*) {
        buffer->lent.store(false, std::memory_order_release);
    });
}

Canvas& FramePool::Begin(int width, int height, PixelScale scale, const Allocator& allocate) {
    if (fParts) {
        fScratch.reset();
        fPartScale.reset();
        fParts = false;
    }
    const Canvas wanted = Canvas::Over(nullptr, width, height, scale);
    // The latest frame itself when the display has let go of it: it needs nothing.
    std::shared_ptr<Buffer> buffer;
    if (fLatest && !fLatest->lent.load(std::memory_order_acquire))
        buffer = fLatest;
    for (size_t i = 0; !buffer && i < fBuffers.size(); ++i) {
        if (!fBuffers[i]->lent.load(std::memory_order_acquire))
            buffer = fBuffers[i];
    }
    if (!buffer) {
        buffer = std::make_shared<Buffer>();
        fBuffers.push_back(buffer);
    }
    // Two buffers are enough while the display lets go of each frame before the one
    // after next: a further buffer, made while it held two, goes at the first frame that
    // can do without it, so that a window at rest keeps no more than two.
    for (size_t i = 0; fBuffers.size() > kUsualBuffers && i < fBuffers.size();) {
        const std::shared_ptr<Buffer>& spare = fBuffers[i];
        if (spare != buffer && spare != fLatest && !spare->lent.load(std::memory_order_acquire))
            fBuffers.erase(fBuffers.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }

    const bool sameSize = buffer->memory && buffer->canvas.Width() == wanted.Width() &&
                          buffer->canvas.Height() == wanted.Height() &&
                          buffer->canvas.Scale() == wanted.Scale();
    // The latest frame's pixels when this buffer is to hold them at another size.
    std::shared_ptr<FrameMemory> previous;
    Canvas previousCanvas;
    if (!sameSize) {
        if (buffer == fLatest) {
            previous = std::move(buffer->memory);
            previousCanvas = std::move(buffer->canvas);
        }
        // Let go of old memory before asking for more, so that both are not held at once.
        buffer->canvas = Canvas();
        buffer->memory.reset();
        buffer->memory = allocate ? allocate(wanted.ByteSize()) : nullptr;
        if (!buffer->memory || buffer->memory->Size() < wanted.ByteSize())
            buffer->memory = std::make_shared<FrameMemory>(wanted.ByteSize());
        buffer->canvas = Canvas::Over(buffer->memory->Data(), width, height, scale);
        buffer->whole = true;
    }
    const Canvas* latest = previous                       ? &previousCanvas
                           : fLatest && fLatest != buffer ? &fLatest->canvas
                                                          : nullptr;
    if (latest && (latest->Width() != wanted.Width() || latest->Height() != wanted.Height() ||
                   latest->Scale() != wanted.Scale())) {
        // The window changed its size or scale: what both share, the rest black, as
        // Canvas::Resize would give. Fresh memory is black already.
        if (sameSize)
            std::memset(buffer->canvas.Data(), 0, wanted.ByteSize());
        CopyOverlap(*latest, buffer->canvas);
    } else if (latest && buffer->whole) {
        std::memcpy(buffer->canvas.Data(), latest->Data(), wanted.ByteSize());
    } else if (latest) {
        // The stale rectangles are logical pixels; the canvas may hold several pixels
        // for each.
        const PixelScale s = buffer->canvas.Scale();
        const int w = buffer->canvas.Width();
        const int h = buffer->canvas.Height();
        const size_t stride = size_t(buffer->canvas.Stride());
        for (const BRect& rect : buffer->stale) {
            const int left = std::clamp(s.ToDevice(int(std::floor(rect.left))), 0, w);
            const int right = std::clamp(s.ToDevice(int(std::ceil(rect.right)) + 1), 0, w);
            const int top = std::clamp(s.ToDevice(int(std::floor(rect.top))), 0, h);
            const int bottom = std::clamp(s.ToDevice(int(std::ceil(rect.bottom)) + 1), 0, h);
            if (right <= left)
                continue;
            const size_t bytes = size_t(right - left) * 4;
            for (int y = top; y < bottom; ++y) {
                const size_t at = size_t(y) * stride + size_t(left) * 4;
                std::memcpy(buffer->canvas.Data() + at, latest->Data() + at, bytes);
            }
        }
    }
    buffer->stale.clear();
    buffer->whole = false;
    fDrawing = buffer;
    return buffer->canvas;
}

std::shared_ptr<const FrameMemory> FramePool::Finish(const std::vector<BRect>& region) {
    std::shared_ptr<Buffer> buffer = std::move(fDrawing);
    fDrawing.reset();
    if (!buffer)
        return nullptr;
    for (const std::shared_ptr<Buffer>& other : fBuffers) {
        if (other == buffer || other->whole)
            continue;
        other->stale.insert(other->stale.end(), region.begin(), region.end());
        if (other->stale.size() > kMostStale) {
            other->stale.clear();
            other->whole = true;
        }
    }
    fLatest = buffer;
    // Memory beyond what a display usually holds goes once it is let go of.
    for (size_t i = 0; fBuffers.size() > kMostBuffers && i < fBuffers.size();) {
        if (fBuffers[i] != fLatest && !fBuffers[i]->lent.load(std::memory_order_acquire))
            fBuffers.erase(fBuffers.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    buffer->lent.store(true, std::memory_order_relaxed);
    // The frame shares the buffer's memory; its last holder hands the buffer back.
    return std::shared_ptr<const FrameMemory>(buffer->memory.get(), [buffer](const FrameMemory*) {
        buffer->lent.store(false, std::memory_order_release);
    });
}
