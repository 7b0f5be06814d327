#include "toolkit/interface/FramePool.h"

#include "toolkit/display/FrameMemory.h"
#include "toolkit/render/Canvas.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// More copies than this are not kept: a display that holds on to frames this long gets
// a fresh copy each time.
constexpr size_t kMostCopies = 3;
// A copy that has missed more separate changes than this is brought up to date whole.
constexpr size_t kMostStale = 32;

} // namespace

struct FramePool::Copy {
    std::shared_ptr<FrameMemory> pixels;
    int width = 0;
    int height = 0;
    // What changed in the back buffer since this copy was last brought up to date, in
    // logical pixels; `whole` when that is everything.
    std::vector<BRect> stale;
    bool whole = true;
    // Set while the display holds the copy. Cleared, with release ordering, by whichever
    // thread lets go of it last, so that the window sees the display's reads finished
    // before it writes again.
    std::atomic<bool> lent{false};
};

FramePool::FramePool() = default;
FramePool::~FramePool() = default;

void FramePool::Changed(const std::vector<BRect>& region) {
    for (const std::shared_ptr<Copy>& copy : fCopies) {
        if (copy->whole)
            continue;
        copy->stale.insert(copy->stale.end(), region.begin(), region.end());
        if (copy->stale.size() > kMostStale)
            copy->whole = true;
    }
}

std::shared_ptr<const FrameMemory> FramePool::Lend(const Canvas& canvas,
                                                   const Allocator& allocate) {
    std::shared_ptr<Copy> copy;
    for (const std::shared_ptr<Copy>& candidate : fCopies) {
        if (!candidate->lent.load(std::memory_order_acquire)) {
            copy = candidate;
            break;
        }
    }
    if (!copy) {
        copy = std::make_shared<Copy>();
        if (fCopies.size() < kMostCopies)
            fCopies.push_back(copy);
    }

    const int width = canvas.Width();
    const int height = canvas.Height();
    const size_t stride = size_t(canvas.Stride());
    if (!copy->pixels || copy->width != width || copy->height != height ||
        copy->pixels->Size() != canvas.ByteSize()) {
        copy->pixels.reset();
        copy->pixels = allocate ? allocate(canvas.ByteSize()) : nullptr;
        if (!copy->pixels)
            copy->pixels = std::make_shared<FrameMemory>(canvas.ByteSize());
        copy->whole = true;
    }
    if (copy->whole) {
        std::memcpy(copy->pixels->Data(), canvas.Data(), canvas.ByteSize());
    } else {
        // The stale rectangles are logical pixels; the canvas may hold several pixels
        // for each.
        const int scale = std::max(1, canvas.Scale());
        for (const BRect& rect : copy->stale) {
            const int left = std::clamp(int(std::floor(rect.left)) * scale, 0, width);
            const int right = std::clamp((int(std::ceil(rect.right)) + 1) * scale, 0, width);
            const int top = std::clamp(int(std::floor(rect.top)) * scale, 0, height);
            const int bottom = std::clamp((int(std::ceil(rect.bottom)) + 1) * scale, 0, height);
            if (right <= left)
                continue;
            const size_t bytes = size_t(right - left) * 4;
            for (int y = top; y < bottom; ++y) {
                const size_t at = size_t(y) * stride + size_t(left) * 4;
                std::memcpy(copy->pixels->Data() + at, canvas.Data() + at, bytes);
            }
        }
    }
    copy->width = width;
    copy->height = height;
    copy->stale.clear();
    copy->whole = false;
    copy->lent.store(true, std::memory_order_relaxed);
    // The frame shares the copy's pixels; its last holder hands the copy back.
    return std::shared_ptr<const FrameMemory>(copy->pixels.get(), [copy](const FrameMemory*) {
        copy->lent.store(false, std::memory_order_release);
    });
}
