// The copies of the back buffer a window lends its display: each one shows the back
// buffer as it was when lent, however many frames the display still holds and whichever
// thread lets go of them.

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
#include <vector>

namespace {

using Pixels = std::shared_ptr<const FrameMemory>;

std::vector<uint8> Bytes(const FrameMemory& memory) {
    return std::vector<uint8>(memory.Data(), memory.Data() + memory.Size());
}

// A canvas of logical size 40 x 30 at the case's scale, painted one logical rectangle at
// a time, each in a colour of its own, and told to the pool as the window tells it.
class PaintedCanvas {
public:
    explicit PaintedCanvas(int scale) { canvas.ResizeLogical(40, 30, scale); }

    void Paint(BRect rect) {
        const int scale = canvas.Scale();
        ++fColour;
        const rgb_color colour = {uint8(fColour * 37), uint8(fColour * 11), uint8(fColour), 255};
        for (int y = int(rect.top) * scale; y < (int(rect.bottom) + 1) * scale; ++y) {
            for (int x = int(rect.left) * scale; x < (int(rect.right) + 1) * scale; ++x)
                canvas.SetPixel(x, y, colour);
        }
        pool.Changed({rect});
    }

    // Lends a frame and checks that it shows the canvas as it is now.
    Pixels Lend() {
        Pixels lent = pool.Lend(canvas, allocate);
        const std::vector<uint8> expected(canvas.Data(), canvas.Data() + canvas.ByteSize());
        EXPECT_TRUE(Bytes(*lent) == expected) << "a lent frame differs from the back buffer";
        return lent;
    }

    Canvas canvas;
    FramePool pool;
    // The memory the pool asked for, as a display would hand it out.
    std::vector<std::weak_ptr<FrameMemory>> given;
    FramePool::Allocator allocate = [this](size_t size) {
        auto memory = std::make_shared<FrameMemory>(size);
        given.push_back(memory);
        return memory;
    };

private:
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
// draws the next; every frame lent is the back buffer of its moment, and no frame
// changes while it is held.
TEST_P(FramePoolTest, EveryFrameShowsItsMomentAndHeldFramesStayAsTheyWere) {
    PaintedCanvas window(GetParam());
    std::mt19937 random(1234);
    struct Held {
        Pixels frame;
        std::vector<uint8> asLent;
    };
    std::deque<Held> held;
    for (int step = 0; step < 400; ++step) {
        // One to three rectangles per frame, and now and then many more than the pool
        // keeps track of, as a full repaint of many small views would be.
        const int rects = step % 50 == 49 ? 40 : 1 + int(random() % 3);
        for (int i = 0; i < rects; ++i)
            window.Paint(RandomRect(random));
        Pixels frame = window.Lend();
        held.push_back({frame, Bytes(*frame)});
        // Usually the display lets the previous frame go; sometimes it keeps up to four.
        const size_t keep = random() % 4 == 0 ? 4 : 1;
        while (held.size() > keep) {
            EXPECT_TRUE(Bytes(*held.front().frame) == held.front().asLent) << "step " << step;
            held.pop_front();
        }
    }
}

// A new size is copied whole into new memory from the allocator; the old memory goes
// once nothing holds it, and a frame is the allocator's memory itself, not a copy of it.
TEST_P(FramePoolTest, ANewSizeIsCopiedWholeIntoNewMemory) {
    PaintedCanvas window(GetParam());
    window.Paint(BRect(0, 0, 39, 29));
    Pixels first = window.Lend();
    ASSERT_EQ(window.given.size(), 1u);
    EXPECT_EQ(first.get(), window.given[0].lock().get());
    first.reset();
    window.canvas.ResizeLogical(20, 10, GetParam());
    window.Paint(BRect(0, 0, 3, 3));
    window.Lend();
    ASSERT_EQ(window.given.size(), 2u);
    EXPECT_TRUE(window.given[0].expired()) << "memory of the old size is kept";
    EXPECT_EQ(window.given[1].lock()->Size(), window.canvas.ByteSize());
    window.canvas.ResizeLogical(40, 30, GetParam());
    window.Paint(BRect(30, 20, 39, 29));
    window.Lend();
    EXPECT_EQ(window.given.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Scales, FramePoolTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

// The display reads and lets go of frames on its own thread while the window draws
// and lends the next ones.
TEST(FramePoolThreadsTest, TheDisplayThreadReadsWhatWasLent) {
    PaintedCanvas window(1);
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
        window.Paint(RandomRect(random));
        Pixels frame = window.pool.Lend(window.canvas, window.allocate);
        std::vector<uint8> expected(window.canvas.Data(),
                                    window.canvas.Data() + window.canvas.ByteSize());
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

} // namespace
