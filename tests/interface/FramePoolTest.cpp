// The frames a window draws into and lends its display: each one shows the window as it
// was when lent, however many frames the display still holds and whichever thread lets
// go of them, and the window keeps no more memory than the display makes it.

#include "toolkit/interface/FramePool.h"
#include "toolkit/display/FrameMemory.h"
#include "toolkit/render/Canvas.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Pixels = std::shared_ptr<const FrameMemory>;

std::vector<uint8> Bytes(const FrameMemory& memory) {
    return std::vector<uint8>(memory.Data(), memory.Data() + memory.Size());
}

// A window of logical size 40 x 30 at the case's scale that draws each frame as one or
// more logical rectangles, each in a colour of its own, into the pool's canvas and into a
// reference canvas of its own, which shows what every frame must show.
class PaintedWindow {
public:
    explicit PaintedWindow(int scale) : fScale(scale) { reference.ResizeLogical(40, 30, scale); }

    // Draws one frame and checks that it shows the reference as it is now.
    Pixels Draw(const std::vector<BRect>& rects) {
        Canvas& canvas =
            pool.Begin(reference.LogicalWidth(), reference.LogicalHeight(), fScale, allocate);
        EXPECT_EQ(canvas.Width(), reference.Width());
        EXPECT_EQ(canvas.Height(), reference.Height());
        for (const BRect& rect : rects) {
            ++fColour;
            const rgb_color colour = {uint8(fColour * 37), uint8(fColour * 11), uint8(fColour),
                                      255};
            for (int y = int(rect.top) * fScale; y < (int(rect.bottom) + 1) * fScale; ++y) {
                for (int x = int(rect.left) * fScale; x < (int(rect.right) + 1) * fScale; ++x) {
                    canvas.SetPixel(x, y, colour);
                    reference.SetPixel(x, y, colour);
                }
            }
        }
        Pixels lent = pool.Finish(rects);
        EXPECT_TRUE(Bytes(*lent) == Expected()) << "a frame differs from what the window drew";
        return lent;
    }
    Pixels Draw(BRect rect) { return Draw(std::vector<BRect>{rect}); }

    // A new logical size; what both sizes share stays, the rest is black.
    void Resize(int width, int height) { reference.ResizeLogical(width, height, fScale); }

    std::vector<uint8> Expected() const {
        return std::vector<uint8>(reference.Data(), reference.Data() + reference.ByteSize());
    }
    size_t Alive() const {
        size_t alive = 0;
        for (const std::weak_ptr<FrameMemory>& memory : given)
            alive += memory.expired() ? 0 : 1;
        return alive;
    }

    Canvas reference;
    FramePool pool;
    // The memory the pool asked for, as a display would hand it out.
    std::vector<std::weak_ptr<FrameMemory>> given;
    FramePool::Allocator allocate = [this](size_t size) {
        auto memory = std::make_shared<FrameMemory>(size);
        given.push_back(memory);
        return memory;
    };

private:
    int fScale;
    int fColour = 0;
};

BRect RandomRect(std::mt19937& random) {
    std::uniform_int_distribution<int> x(0, 39);
    std::uniform_int_distribution<int> y(0, 29);
    const int left = x(random), top = y(random);
    std::uniform_int_distribution<int> w(0, 39 - left);
    std::uniform_int_distribution<int> h(0, 29 - top);
    return BRect(float(left), float(top), float(left + w(random)), float(top + h(random)));
}

class FramePoolTest : public ::testing::TestWithParam<int> {};

// The display holds the latest frame (and now and then a few more) while the window
// draws the next; every frame shows the window of its moment, and no frame changes
// while it is held.
TEST_P(FramePoolTest, EveryFrameShowsItsMomentAndHeldFramesStayAsTheyWere) {
    PaintedWindow window(GetParam());
    std::mt19937 random(1234);
    struct Held {
        Pixels frame;
        std::vector<uint8> asLent;
    };
    std::deque<Held> held;
    for (int step = 0; step < 400; ++step) {
        // One to three rectangles per frame, and now and then many more than the pool
        // keeps track of, as a full repaint of many small views would be.
        const int count = step % 50 == 49 ? 40 : 1 + int(random() % 3);
        std::vector<BRect> rects;
        for (int i = 0; i < count; ++i)
            rects.push_back(RandomRect(random));
        Pixels frame = window.Draw(rects);
        held.push_back({frame, Bytes(*frame)});
        // Usually the display keeps only the latest frame; sometimes up to four. Now and
        // then it lets go of all of them, as one that is done with every frame would.
        const size_t keep = random() % 4 == 0 ? 4 : random() % 5 == 0 ? 0 : 1;
        while (held.size() > keep) {
            EXPECT_TRUE(Bytes(*held.front().frame) == held.front().asLent) << "step " << step;
            held.pop_front();
        }
    }
    EXPECT_LE(window.Alive(), 5u) << "memory the display let go of is kept";
}

// The window keeps only as much memory as the display holds frames: one frame when the
// display is done with each before the next, two when it keeps the latest (as a display
// that repaints from it does).
TEST_P(FramePoolTest, MemoryFollowsWhatTheDisplayHolds) {
    PaintedWindow window(GetParam());
    window.Draw(BRect(0, 0, 39, 29));
    for (int i = 0; i < 5; ++i)
        window.Draw(BRect(float(i), 0, float(i), 29));
    EXPECT_EQ(window.given.size(), 1u) << "a frame the display let go of is not drawn into again";

    Pixels latest = window.Draw(BRect(5, 5, 9, 9));
    for (int i = 0; i < 5; ++i)
        latest = window.Draw(BRect(float(10 + i), 3, float(12 + i), 6));
    EXPECT_EQ(window.given.size(), 2u);
    EXPECT_EQ(window.Alive(), 2u);
}

// A new size gets new memory from the allocator, showing what both sizes share of the
// latest frame and black elsewhere; the old memory goes once nothing holds it, and a
// frame is the allocator's memory itself, not a copy of it.
TEST_P(FramePoolTest, ANewSizeKeepsWhatBothSizesShare) {
    PaintedWindow window(GetParam());
    Pixels first = window.Draw(BRect(0, 0, 39, 29));
    ASSERT_EQ(window.given.size(), 1u);
    EXPECT_EQ(first.get(), window.given[0].lock().get());
    first.reset();
    window.Resize(20, 10);
    Pixels smaller = window.Draw(BRect(0, 0, 3, 3));
    EXPECT_EQ(window.given.size(), 2u);
    EXPECT_EQ(window.Alive(), 1u) << "memory of the old size is kept";
    // Larger again while the display holds the smaller frame: new pixels are black, also
    // in memory of the first size that an older buffer might still have.
    window.Resize(40, 30);
    window.Draw(BRect(30, 20, 39, 29));
    window.Resize(40, 31);
    Pixels held = window.Draw(BRect(0, 30, 0, 30));
    window.Resize(40, 30);
    window.Draw(BRect(1, 1, 1, 1));
}

// Frames of another scale are new memory too, and the pool tells the scale it drew at.
TEST_P(FramePoolTest, AnotherScaleIsNewMemory) {
    FramePool pool;
    EXPECT_FALSE(pool.Scale());
    const int scale = GetParam();
    Canvas& canvas = pool.Begin(10, 5, scale, nullptr);
    EXPECT_EQ(canvas.Width(), 10 * scale);
    EXPECT_EQ(canvas.Scale(), scale);
    Pixels a = pool.Finish({BRect(0, 0, 9, 4)});
    EXPECT_EQ(pool.Scale(), scale);
    a.reset();
    Canvas& other = pool.Begin(10, 5, scale + 1, nullptr);
    EXPECT_EQ(other.Width(), 10 * (scale + 1));
    Pixels b = pool.Finish({BRect(0, 0, 9, 4)});
    EXPECT_EQ(b->Size(), size_t(10 * 5 * (scale + 1) * (scale + 1) * 4));
    EXPECT_EQ(pool.Scale(), scale + 1);
    b.reset();
    // A fractional scale rounds the frame to whole pixels: 10 × 5 at 1.5 is 15 × 8.
    Canvas& fractional = pool.Begin(10, 5, PixelScale::FromUnits(180), nullptr);
    EXPECT_EQ(fractional.Width(), 15);
    EXPECT_EQ(fractional.Height(), 8);
    Pixels c = pool.Finish({BRect(0, 0, 9, 4)});
    EXPECT_EQ(c->Size(), size_t(15 * 8 * 4));
    EXPECT_EQ(pool.Scale(), PixelScale::FromUnits(180));
}

INSTANTIATE_TEST_SUITE_P(Scales, FramePoolTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

// The display reads and lets go of frames on its own thread while the window draws
// the next ones.
TEST(FramePoolThreadsTest, TheDisplayThreadReadsWhatWasLent) {
    PaintedWindow window(1);
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<Pixels, std::vector<uint8>>> queue;
    bool done = false;
    int mismatches = 0;
    std::thread display([&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return done || !queue.empty(); });
            if (queue.empty())
                return;
            auto [frame, expected] = std::move(queue.front());
            queue.pop_front();
            hold.unlock();
            if (Bytes(*frame) != expected)
                ++mismatches;
            frame.reset(); // let go of it here, on this thread
            hold.lock();
        }
    });
    std::mt19937 random(99);
    for (int step = 0; step < 300; ++step) {
        Pixels frame = window.Draw(RandomRect(random));
        std::vector<uint8> expected = window.Expected();
        {
            std::lock_guard<std::mutex> hold(lock);
            queue.emplace_back(std::move(frame), std::move(expected));
        }
        changed.notify_one();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_one();
    display.join();
    EXPECT_EQ(mismatches, 0);
}

// Frames of parts only, for a display that keeps the picture: each rectangle gets a
// canvas over the device pixels it covers (at a fractional scale from the window's left
// edge on), in one piece of memory; small frames reuse the memory kept, which grows by
// steps rather than at every frame, and a frame larger than what is kept gets memory of
// its own that goes once the display lets go of it.
TEST(FramePoolPartsTest, PartsAreWhereTheyGoAndSmallMemoryIsKept) {
    FramePool pool;
    std::vector<std::weak_ptr<FrameMemory>> made;
    FramePool::Allocator allocate = [&made](size_t size) {
        auto memory = std::make_shared<FrameMemory>(size);
        made.push_back(memory);
        return memory;
    };
    struct Case {
        PixelScale scale;
        std::vector<BRect> region;
        std::vector<DisplayFramePart> places;
    } cases[] = {
        {2,
         {BRect(10, 5, 19, 9), BRect(30, 20, 30, 20)},
         {{20, 10, 20, 10, 0, 80, 0}, {60, 40, 2, 2, 800, 8, 0}}},
        {PixelScale::FromUnits(180), {BRect(3, 2, 4, 3)}, {{5, 3, 3, 3, 0, 32, 5}}},
    };
    for (const Case& c : cases) {
        std::vector<Canvas>& canvases = pool.BeginParts(c.region, 400, 300, c.scale, allocate);
        ASSERT_EQ(canvases.size(), c.places.size());
        for (size_t i = 0; i < c.places.size(); ++i) {
            const DisplayFramePart& want = c.places[i];
            const DisplayFramePart& got = pool.Places()[i];
            EXPECT_EQ(
                std::tie(got.x, got.y, got.width, got.height, got.offset, got.stride, got.column),
                std::tie(want.x, want.y, want.width, want.height, want.offset, want.stride,
                         want.column))
                << "part " << i << " at " << c.scale.Value();
            EXPECT_EQ(canvases[i].OriginX(), want.x - want.column);
            EXPECT_EQ(canvases[i].OriginY(), want.y);
            EXPECT_EQ(canvases[i].Width() * 4, want.stride);
        }
        EXPECT_NE(pool.FinishParts(), nullptr);
        EXPECT_TRUE(pool.DrawsParts());
        EXPECT_EQ(pool.Scale(), c.scale);
    }

    // Small frames one after another, a little larger each time, as a pop-up unrolls:
    // memory now and then, not at every frame.
    made.clear();
    for (int rows = 1; rows <= 40; ++rows) {
        pool.BeginParts({BRect(0, 0, 99, float(rows))}, 100, 50, 2, allocate);
        pool.FinishParts();
    }
    EXPECT_LE(made.size(), 8u);
    EXPECT_GE(made.size(), 1u);

    // A whole window at scale 2 (1.9 MB): memory of its own each time, gone once let go.
    made.clear();
    for (int i = 0; i < 2; ++i) {
        pool.BeginParts({BRect(0, 0, 799, 599)}, 800, 600, 2, allocate);
        Pixels lent = pool.FinishParts();
        ASSERT_NE(lent, nullptr);
        EXPECT_GE(lent->Size(), 1600u * 1200u * 4u);
        lent.reset();
        EXPECT_TRUE(made.back().expired()) << "a large frame's memory was kept";
    }
    EXPECT_EQ(made.size(), 2u);
}

} // namespace
