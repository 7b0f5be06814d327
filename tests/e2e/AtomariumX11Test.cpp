// The real program as an X client on a server of the test's own, driven with xdotool
// like a user would, and checked against what atomarium-shot renders for the same input.

#include "tests/e2e/AtomariumX11Fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// One user action, as the headless tool takes it and as xdotool performs it.
struct Step {
    enum class Kind { Press, Tab, Click, Type, Key };
    Kind kind;
    std::string text; // button label, tab title, typed text or key name
    int x = 0;        // for Click, in content coordinates
    int y = 0;

    std::vector<std::string> ToolArguments() const {
        switch (kind) {
        case Kind::Press:
            return {"--press", text};
        case Kind::Tab:
            return {"--tab", text};
        case Kind::Click:
            return {"--click", std::to_string(x) + "," + std::to_string(y)};
        case Kind::Type:
            return {"--type", text};
        case Kind::Key:
            return {"--key", text};
        }
        return {};
    }

    bool MovesThePointer() const {
        return kind == Kind::Press || kind == Kind::Tab || kind == Kind::Click;
    }

    // The xdotool command line; a pointer step goes where the headless tool put its
    // pointer, the pixel that holds that point.
    std::string XdotoolArguments(double pointerX, double pointerY) const {
        if (MovesThePointer())
            return "mousemove " + std::to_string(int(std::floor(pointerX))) + " " +
                   std::to_string(int(std::floor(pointerY))) + " click 1";
        if (kind == Kind::Type)
            return "type " + ShellCommand::Quote(text);
        // The tool's key names are X keysym names but for two.
        std::string modifiers;
        std::string key = text;
        for (auto [tool, x11] : {std::pair{"Shift+", "shift+"}, std::pair{"Ctrl+", "ctrl+"}}) {
            if (key.rfind(tool, 0) == 0) {
                modifiers = x11;
                key = key.substr(std::strlen(tool));
            }
        }
        if (key == "Enter")
            key = "Return";
        else if (key == "Space")
            key = "space";
        key = modifiers + key;
        return "key " + key;
    }

    std::string Describe() const {
        std::string text;
        for (const std::string& argument : ToolArguments())
            text += (text.empty() ? "" : " ") + argument;
        return text;
    }
};

class AtomariumX11Test : public AtomariumX11Fixture {
protected:
    bool WaitForGeometry(int width, int height, XInspector::Geometry* geometry) {
        return WaitUntil(
            [&] {
                return fX.GeometryOf(fWindow, geometry) && geometry->width == width &&
                       geometry->height == height;
            },
            kFrameTimeout);
    }
};

// The server shows the program's own arrow over a button (not the root window's cursor,
// which a window without one of its own would show), the text cursor over a field, and
// the arrow again once the pointer is back on the button.
TEST_F(AtomariumX11Test, PointerShowsTheTextCursorOverAFieldAndTheArrowElsewhere) {
    // The cursor changes once the program has heard of the move: each step waits until
    // the server shows what it must.
    XInspector::CursorLook now;
    const auto until = [&](const std::function<bool()>& shows) {
        return WaitUntil(
            [&] {
                now = fX.Cursor();
                return !now.pixels.empty() && shows();
            },
            kFrameTimeout);
    };
    Xdotool("mousemove 0 0");
    ASSERT_TRUE(until([] { return true; })) << "the server does not say which cursor it shows";
    const XInspector::CursorLook root = now;
    ASSERT_NO_FATAL_FAILURE(PointerTo(632, 81));
    ASSERT_TRUE(until([&] { return now != root; })) << "the window shows the root's cursor";
    const XInspector::CursorLook arrow = now;
    ASSERT_NO_FATAL_FAILURE(PointerTo(180, 524));
    EXPECT_TRUE(until([&] { return now != arrow && now != root; })) << "the field shows the arrow";
    ASSERT_NO_FATAL_FAILURE(PointerTo(632, 81));
    EXPECT_TRUE(until([&] { return now == arrow; })) << "the button no longer shows the arrow";
}

TEST_F(AtomariumX11Test, WindowHasItsTitleClassPlaceAndSize) {
    EXPECT_EQ(Xdotool("getwindowname " + std::to_string(fWindow)).output, "Atomarium\n");
    EXPECT_EQ(fX.NetName(fWindow), "Atomarium");
    EXPECT_EQ(fX.ClassOf(fWindow), "atomarium/atomarium");
    const std::string geometry = Xdotool("getwindowgeometry " + std::to_string(fWindow)).output;
    EXPECT_NE(geometry.find("Position: 5,22 "), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 788x549\n"), std::string::npos) << geometry;
    // The program's other X windows (the hidden group leader) stay off the screen.
    EXPECT_EQ(fX.MappedTopLevels(), std::vector<unsigned long>{fWindow});
}

class ResizeTest : public AtomariumX11Test,
                   public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ResizeTest, SizeComesBackAndTheContentIsRedrawn) {
    const XInspector::SizeLimits limits = fX.SizeLimitsOf(fWindow);
    EXPECT_TRUE(limits.hasMin && limits.hasMax);
    EXPECT_EQ(limits.minWidth, kContentWidth);
    EXPECT_EQ(limits.minHeight, kContentHeight);
    EXPECT_EQ(limits.maxWidth, kContentWidth);
    EXPECT_EQ(limits.maxHeight, kContentHeight);

    // No window manager holds the program to its hints here; the program must refuse
    // the new size itself, and paint again whatever the smaller size cut away.
    const auto [width, height] = GetParam();
    ASSERT_EQ(Xdotool("windowsize " + std::to_string(fWindow) + " " + std::to_string(width) + " " +
                      std::to_string(height))
                  .status,
              0);
    XInspector::Geometry geometry;
    ASSERT_TRUE(WaitForGeometry(kContentWidth, kContentHeight, &geometry))
        << "still " << geometry.width << " x " << geometry.height;
    EXPECT_EQ(geometry.x, kContentLeft);
    EXPECT_EQ(geometry.y, kContentTop);
    RgbImage::Difference difference = WaitForContent(fStartImage, kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("start");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest,
                         ::testing::Values(std::pair{900, 600}, std::pair{400, 300}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    const char* headlessState; // a piece of the tool's final dump that shows the steps landed
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Each scenario on a bare server and under a window manager, which frames the window and
// moves its content.
class ScenarioTest : public AtomariumX11Test,
                     public ::testing::WithParamInterface<std::tuple<Scenario, bool>> {
protected:
    ScenarioTest() { fOptions.windowManager = std::get<1>(GetParam()); }
    const Scenario& TheScenario() const { return std::get<0>(GetParam()); }
};

// Each step is done headless first, with a picture and the pointer's place after it; then
// on the X server, which must show the same picture.
TEST_P(ScenarioTest, ScreenShowsWhatTheHeadlessRunShows) {
    const std::vector<Step>& steps = TheScenario().steps;
    std::vector<std::string> arguments;
    for (size_t i = 0; i < steps.size(); i++) {
        for (const std::string& argument : steps[i].ToolArguments())
            arguments.push_back(argument);
        arguments.insert(arguments.end(),
                         {"--dump", "-", "--shot", fDir + "step" + std::to_string(i) + ".png"});
    }
    const std::vector<std::string> dumps = ShellCommand::Lines(RunTool(arguments));
    ASSERT_EQ(dumps.size(), steps.size());
    ASSERT_NE(dumps.back().find(TheScenario().headlessState), std::string::npos)
        << "the headless run did not end in the expected state";

    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE("step " + std::to_string(i) + ": " + steps[i].Describe());
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(dumps[i].c_str(), "{\"pointer\":[%lf,%lf]", &x, &y), 2);
        const std::string name = "step" + std::to_string(i);
        RgbImage expected;
        std::string error;
        ASSERT_TRUE(RgbImage::ReadPng(fDir + name + ".png", &expected, &error)) << error;

        // xdotool warns of a key it does not know and goes on: any output is a fault.
        const XInspector::Geometry content = Content();
        const ShellCommand::Result done = Xdotool(
            steps[i].XdotoolArguments(x + content.x - kContentLeft, y + content.y - kContentTop));
        ASSERT_EQ(done.status, 0) << done.output;
        ASSERT_EQ(done.output, "");
        RgbImage::Difference difference = WaitForContent(expected, kFrameTimeout);
        ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep(name);
    }
    // Nothing else is up: no hint or other pop-up over the window.
    EXPECT_EQ(ProgramWindows(), std::vector<unsigned long>{fWindow});
}

using Kind = Step::Kind;

INSTANTIATE_TEST_SUITE_P(
    Actions, ScenarioTest,
    ::testing::Combine(::testing::Values(Scenario{"HeliumButton",
                                                  {{Kind::Press, "He"}},
                                                  R"("label":"name:","text":"Helium")"},
                                         Scenario{"HydrogenThenNuclearTab",
                                                  {{Kind::Press, "H"}, {Kind::Tab, "Nuclear"}},
                                                  R"("selected":4)"},
                                         Scenario{"TypingIntoGroupNumber",
                                                  {{Kind::Press, "He"},
                                                   {Kind::Click, "", 180, 524},
                                                   {Kind::Type, "18x"},
                                                   {Kind::Key, "BackSpace"},
                                                   {Kind::Key, "Tab"},
                                                   {Kind::Key, "Shift+Tab"}},
                                                  R"("label":"group number:","text":"18")"}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "UnderAWindowManager" : "");
    });

// How the hint is brought up, in content coordinates: onto the table, then within it.
const std::vector<std::pair<int, int>> kHintMoves = {{300, 140}, {301, 141}};

class CloseTest : public AtomariumX11Test, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseTest, CloseRequestEndsTheProgramWithStatusZero) {
    if (GetParam()) {
        for (auto [x, y] : kHintMoves) {
            ASSERT_EQ(Xdotool("mousemove " + std::to_string(kContentLeft + x) + " " +
                              std::to_string(kContentTop + y))
                          .status,
                      0);
        }
        ASSERT_TRUE(WaitUntil([&] { return ProgramWindows().size() == 2; }, kFrameTimeout))
            << "the hint did not open";
    }
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

INSTANTIATE_TEST_SUITE_P(When, CloseTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "WhileTheHintIsOpen" : "AfterStartUp");
});

} // namespace
