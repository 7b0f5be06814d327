// atomarium-shot as a program, and what its screenshots, dumps and About alert show.

#include "tests/app/AppTestSupport.h"

#include "app/ViewPTEC.h"
#include "elements/ElementRecord.h"
#include "kit/VEKTips.h"
#include "pages/TabGeneralC.h"
#include "pages/TabViewC.h"
#include "panel/PSEBoxC.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BAlert.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ExitCase {
    const char* name;
    std::string arguments;
    int status;
};

// Names the case in test listings instead of printing its bytes.
void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

class ShotExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ShotExitTest, ExitStatus) {
    const std::string command =
        std::string(ATOMARIUM_SHOT_PATH) + " " + GetParam().arguments + " >/dev/null 2>&1";
    const int result = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(result)) << command;
    EXPECT_EQ(WEXITSTATUS(result), GetParam().status) << command;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ShotExitTest,
    ::testing::Values(ExitCase{"CloseEndsAsMainDoes", "--press H --close", 0},
                      ExitCase{"NoAction", "", 2}, ExitCase{"UnknownAction", "--zoom 2", 2},
                      ExitCase{"MissingArgument", "--press", 2},
                      ExitCase{"BadPoint", "--click 10", 2}, ExitCase{"BadWait", "--wait soon", 2},
                      ExitCase{"UnknownKey", "--key Hyper", 2},
                      ExitCase{"NoSuchButton", "--press Xx", 1}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

// A script may end while the About alert waits for an answer: the tool ends the program
// as a system quit does, which takes the alert down, instead of waiting behind it for the
// quit to time out (10 s). Generous for a loaded machine; it takes some 30 ms.
TEST(ShotEndTest, AScriptEndingWithTheAlertUpEndsPromptly) {
    const std::string command =
        std::string(ATOMARIUM_SHOT_PATH) + " --press About --dump - >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int result = std::system(command.c_str());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(result)) << command;
    EXPECT_EQ(WEXITSTATUS(result), 0) << command;
    EXPECT_LT(took, std::chrono::seconds(5));
}

class ShotTest : public AppTest {};

TEST_F(ShotTest, CloseEndsTheApplicationWithStatusZero) {
    Act(ShotAction::Kind::Close);
    ASSERT_TRUE(runner.HasEnded());
    EXPECT_EQ(runner.ExitStatus(), 0);
    EXPECT_EQ(runner.MainWindow(), nullptr);
}

// A quit request from outside, as the system posts it to the application, ends the
// application and every window.
TEST_F(ShotTest, QuitRequestToTheApplicationEndsIt) {
    ASSERT_TRUE(runner.Driver().Stop());
    EXPECT_TRUE(runner.Driver().Windows().empty());
}

// The hint's pop-up is a window of its own; closing the main window while it shows
// ends it too.
TEST_F(ShotTest, ClosingWhileTheHintShowsEndsEveryWindow) {
    // An empty spot of the panel, below period 7: the first move enters the panel, the
    // second is inside it and starts the hint.
    ShotAction move;
    move.kind = ShotAction::Kind::Move;
    std::string error;
    for (const BPoint where : {BPoint(300, 290), BPoint(302, 291)}) {
        move.point = where;
        ASSERT_TRUE(runner.Perform(move, &error)) << error;
    }
    // The hint opens after its start time; allow a loaded machine plenty of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        for (const ShotRunner::ScreenWindow& window : runner.WindowsFrontToBack())
            shown = shown || LockedAs<VEKTipsWindow>(window.window) != nullptr;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(shown);
    Act(ShotAction::Kind::Close);
    EXPECT_EQ(runner.ExitStatus(), 0);
}

// No golden image: the "H" button must show up against the panel's own grey.
TEST_F(ShotTest, ScreenshotShowsTheElementButtonsOnThePanel) {
    const HeadlessImage image = runner.Screen().WindowImage(runner.MainWindowId());
    ASSERT_EQ(image.Width(), 788);
    ASSERT_EQ(image.Height(), 549);
    // The panel stands at (5, 5) in the content view; the "H" button at (80, 60) in it,
    // and nothing at (140, 100).
    const rgb_color panel = image.PixelAt(5 + 140, 5 + 100);
    EXPECT_EQ(image.PixelAt(5 + 141, 5 + 101), panel);
    int differing = 0;
    for (int y = 5 + 60; y <= 5 + 85; ++y) {
        for (int x = 5 + 80; x <= 5 + 105; ++x)
            differing += image.PixelAt(x, y) != panel;
    }
    EXPECT_GT(differing, 26 * 26 / 4);
}

TEST_F(ShotTest, DumpNamesClassesTextsMessagesAndEveryTab) {
    Press("H");
    // Pages get their children when they are first shown.
    SelectTab("Physical");
    SelectTab("Nuclear");
    const std::string dump = runner.Dump();
    const char* expected[] = {
        "\"pointer\":[",
        "{\"class\":\"WindowPTEC\",\"title\":\"Atomarium\",\"frame\":[5,22,792,570]",
        "\"class\":\"ViewPTEC\",\"name\":\"View\"",
        "\"class\":\"PSEBoxC\",\"name\":\"box\"",
        "\"label\":\"Elements\"",
        "\"class\":\"BButton\",\"name\":\"Button\"",
        "\"label\":\"H\",\"message\":\"bx01\"",
        "\"label\":\"No\",\"message\":\"b112\"",
        "\"label\":\"About\",\"message\":\"bx00\",\"target\":\"VEKInvokeAlert\"",
        "\"class\":\"VEKTips\"",
        "\"class\":\"TabViewC\"",
        "\"selected\":4",
        "{\"title\":\"Nuclear\",\"view\":{\"class\":\"TabNuclearC\",\"name\":\"Nuclear\"",
        "\"label\":\"atomic radius:\",\"text\":\"1.53\",\"divider\":110",
        "\"label\":\"name:\",\"text\":\"Hydrogen\",\"divider\":50",
        "\"text\":\"nominal mass |accurate mass |natural abundance |\\n1H \\t\\t   1.00782504",
        "\"editable\":false",
        "\"text\":\"g/cm³\"",
        "\"view_color\":[211,211,211,255]",
    };
    for (const char* part : expected)
        EXPECT_NE(dump.find(part), std::string::npos) << part;
}

// "About" opens the credits alert on the application's thread; its one button closes it
// and sends nothing on.
TEST_F(ShotTest, AboutShowsTheCreditsAndThanksClosesThemQuietly) {
    Press("About");
    const std::vector<ShotRunner::ScreenWindow> windows = runner.WindowsFrontToBack();
    ASSERT_GE(windows.size(), 2u);
    auto* alert = LockedAs<BAlert>(windows.front().window);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(alert->Lock());
    const std::string credits = alert->TextView()->Text();
    const alert_type type = alert->Type();
    alert->Unlock();
    EXPECT_EQ(credits, "Atomarium - an interactive periodic table of the elements\n"
                       "\n"
                       "https://atomarium.example.org \n"
                       "atomarium@example.org");
    EXPECT_EQ(type, B_INFO_ALERT);

    Press("Thanks...");
    for (const ShotRunner::ScreenWindow& window : runner.WindowsFrontToBack())
        EXPECT_EQ(LockedAs<BAlert>(window.window), nullptr);
    WithWindow([](WindowPTEC* window) {
        TabGeneralC* general = TabsOf(window)->General();
        EXPECT_STREQ(general->Name()->Text(), "trivial name");
        EXPECT_STREQ(general->Symbol()->Text(), "");
    });
    // The window takes pushes again.
    Press("He");
    WithWindow([](WindowPTEC* window) {
        EXPECT_STREQ(TabsOf(window)->General()->Symbol()->Text(), "He");
    });
}

} // namespace
