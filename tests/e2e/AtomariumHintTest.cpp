// The table's hint on a real X server, with and without a window manager: a tooltip
// window that takes no focus and is not there for the pointer.

#include "tests/e2e/AtomariumX11Fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Into the window beside the table, onto the table and within it, which brings the hint
// up below the pointer; then onto the hint where it covers He. The first move is beside
// the table; the last test here comes in straight onto it.
constexpr int kMoves[3][2] = {{400, 368}, {600, 50}, {601, 51}};
constexpr int kOverHelium[2] = {632, 81};

class HintTest : public AtomariumX11Fixture, public ::testing::WithParamInterface<bool> {
protected:
    HintTest() { fOptions.windowManager = GetParam(); }

    std::vector<std::string> Arguments(bool ontoTheHint) {
        std::vector<std::string> arguments;
        for (const auto& move : kMoves)
            arguments.insert(arguments.end(),
                             {"--move", std::to_string(move[0]) + "," + std::to_string(move[1])});
        // Until the hint has unrolled.
        arguments.insert(arguments.end(), {"--wait", "400"});
        if (ontoTheHint)
            arguments.insert(arguments.end(), {"--click", std::to_string(kOverHelium[0]) + "," +
                                                              std::to_string(kOverHelium[1])});
        return arguments;
    }
};

TEST_P(HintTest, HintTakesNoFocusAndLetsTheClickThroughToTheButtonBeneath) {
    const RgbImage shown = ToolPicture(Arguments(false), "hint", true)
                               .Crop(kContentLeft, kContentTop, kContentWidth, kContentHeight);
    std::vector<std::string> clicked = Arguments(true);
    clicked.insert(clicked.end(), {"--dump", "-"});
    ASSERT_NE(RunTool(clicked).find("\"text\":\"Helium\""), std::string::npos)
        << "the headless run did not push He through the hint";
    const RgbImage pushed = ToolPicture(Arguments(true), "pushed");

    // The hint only comes up for an active window.
    ASSERT_TRUE(WaitUntil([&] { return fX.FocusedWindow() == fWindow; }, kFrameTimeout))
        << "the main window does not have the focus";
    for (const auto& move : kMoves)
        ASSERT_NO_FATAL_FAILURE(PointerTo(move[0], move[1]));
    ASSERT_TRUE(WaitUntil([&] { return OtherProgramWindow() != 0; }, kFrameTimeout))
        << "the hint did not open";
    const unsigned long hint = OtherProgramWindow();
    EXPECT_TRUE(fX.OverrideRedirect(hint));
    EXPECT_EQ(fX.AtomNames(hint, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_TOOLTIP"});
    EXPECT_EQ(fX.FocusHint(hint), 0);
    RgbImage::Difference difference = WaitForContent(shown, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << "the hint: " << difference.Describe() << Keep("hint");
    EXPECT_EQ(fX.FocusedWindow(), fWindow);

    // The pointer on the hint is over the table beneath: the hint stays where it is. It
    // would close at once if it took the pointer; a short look suffices, well within
    // the hint's running time.
    XInspector::Geometry before;
    ASSERT_TRUE(fX.GeometryOf(hint, &before));
    ASSERT_NO_FATAL_FAILURE(PointerTo(kOverHelium[0], kOverHelium[1]));
    EXPECT_FALSE(WaitUntil(
        [&] {
            XInspector::Geometry now;
            return !fX.GeometryOf(hint, &now) || !now.viewable || now.x != before.x ||
                   now.y != before.y;
        },
        300ms))
        << "the hint closed or moved when the pointer went onto it";

    // A click on it is a click on He: the data of helium, and the hint closes as it does
    // for any press.
    ASSERT_EQ(Xdotool("click 1").status, 0);
    ASSERT_TRUE(WaitUntil([&] { return OtherProgramWindow() == 0; }, kFrameTimeout))
        << "the hint stayed";
    difference = WaitForContent(pushed, kFrameTimeout);
    ASSERT_EQ(difference.count, 0)
        << "after the click: " << difference.Describe() << Keep("pushed");
}

// Straight from outside the window onto the table: the move that brings the pointer in
// is the first on the table, and the hint opens where the headless run puts it.
TEST_P(HintTest, HintOpensInItsPlaceWhenThePointerEntersStraightOntoTheTable) {
    constexpr int kStraightIn[2][2] = {{600, 50}, {601, 51}};
    std::vector<std::string> arguments;
    for (const auto& move : kStraightIn)
        arguments.insert(arguments.end(),
                         {"--move", std::to_string(move[0]) + "," + std::to_string(move[1])});
    arguments.insert(arguments.end(), {"--wait", "400"});
    const RgbImage shown = ToolPicture(arguments, "hint", true)
                               .Crop(kContentLeft, kContentTop, kContentWidth, kContentHeight);

    ASSERT_TRUE(WaitUntil([&] { return fX.FocusedWindow() == fWindow; }, kFrameTimeout))
        << "the main window does not have the focus";
    for (const auto& move : kStraightIn)
        ASSERT_NO_FATAL_FAILURE(PointerTo(move[0], move[1]));
    ASSERT_TRUE(WaitUntil([&] { return OtherProgramWindow() != 0; }, kFrameTimeout))
        << "the hint did not open";
    const RgbImage::Difference difference = WaitForContent(shown, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << "the hint: " << difference.Describe() << Keep("hint");
}

INSTANTIATE_TEST_SUITE_P(Desktop, HintTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "UnderAWindowManager" : "OnABareServer");
});

} // namespace
