/*
 * Checks how many unroll steps a pop-up height needs, and that two pixels for each step add up to
 * the expected final height.
 */
#include "kit/VEKTips.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct UnrollCase {
    float height; // the pop-up's height member: ascent + descent + 6
    int32 steps;
    float finalHeight;
};

void PrintTo(const UnrollCase& c, std::ostream* out) {
    *out << "height " << c.height;
}

class TipsUnrollTest : public testing::TestWithParam<UnrollCase> {};

TEST_P(TipsUnrollTest, GrowsInTwoPixelStepsToTheFirstEvenHeightNotBelowItsHeight) {
    const UnrollCase& c = GetParam();
    const int32 steps = VEKTipsWindow::UnrollSteps(c.height);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(2.0f * float(steps), c.finalHeight);
}

// Heights round up to a whole step: 20 needs exactly 10, while 21 needs 11 and ends at 22. Even
// 0.5 costs one full step, and zero or negative heights take none.
INSTANTIATE_TEST_SUITE_P(Heights, TipsUnrollTest,
                         testing::Values(UnrollCase{14 + 6, 10, 20}, // ascent + descent 14
                                         UnrollCase{15 + 6, 11, 22}, // ascent + descent 15
                                         UnrollCase{13 + 6, 10, 20}, // the plain font
                                         UnrollCase{1, 1, 2}, UnrollCase{0.5f, 1, 2},
                                         UnrollCase{0, 0, 0}, UnrollCase{-4, 0, 0}));

} // namespace
