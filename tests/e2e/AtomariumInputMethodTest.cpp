// The program with an X input method server of the test's own (test-input-method): text
// composed on the spot and finished, shortcuts beside it, the server going away, and no
// server named.

#include "tests/e2e/AtomariumX11Fixture.h"
#include "tests/e2e/ClipboardReader.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// The group number field, in the main window's content.
constexpr int kFieldX = 180;
constexpr int kFieldY = 524;
const std::string kField = std::to_string(kFieldX) + "," + std::to_string(kFieldY);
const std::string kServerName = "atomtest";
const std::string kFinished = "\xe4\xbd\xa0\xe5\xa5\xbd"; // what the server finishes with

class InputMethodTest : public AtomariumX11Fixture {
protected:
    InputMethodTest() { fOptions.inputMethod = kServerName; }

    // Starts the server on the test's X server and waits until it serves.
    void StartServer() {
        std::string error;
        ASSERT_TRUE(fInputMethod.Start(TEST_INPUT_METHOD_PATH, {"DISPLAY=" + fServer.Name()},
                                       fDir + "input-method.out", &error,
                                       {kServerName, fDir + "input-method.log"}))
            << error;
        fTestHelpers.push_back(fInputMethod.Pid());
        ASSERT_TRUE(WaitUntil([&] { return fInputMethod.Log().find("ready") != std::string::npos; },
                              kStartTimeout))
            << fInputMethod.Log();
    }
    // The lines the server logged that start with `word`.
    std::vector<std::string> Logged(const std::string& word) const {
        std::ifstream in(fDir + "input-method.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, word.size(), word) == 0)
                lines.push_back(line);
        }
        return lines;
    }
    // The last spot location a client set, as x and y.
    std::pair<int, int> LastSpot() const {
        std::vector<std::string> spots = Logged("spot ");
        std::pair<int, int> spot{-1, -1};
        if (!spots.empty())
            std::istringstream(spots.back().substr(5)) >> spot.first >> spot.second;
        return spot;
    }
    // Clicks into the field and waits until the server has given it the focus.
    void FocusField() {
        ASSERT_NO_FATAL_FAILURE(PointerTo(kFieldX, kFieldY, true));
        ASSERT_TRUE(WaitUntil([&] { return !Logged("focus").empty(); }, kFrameTimeout))
            << "the program did not connect to the input method:\n"
            << fApp.Log();
    }

    AppProcess fInputMethod;
};

// Letters typed into the field are composed by the server and show underlined at the
// caret, as the headless display shows the same composing; Return puts in what the
// server finished, and Ctrl+A Ctrl+C copy it while the server goes on serving. The
// server's candidate window is told where the caret is.
TEST_F(InputMethodTest, ComposedTextShowsAtTheCaretAndReturnPutsInTheFinishedText) {
    const RgbImage composing = ToolPicture({"--click", kField, "--compose", "ni"}, "composing");
    const RgbImage finished = ToolPicture({"--click", kField, "--type", kFinished}, "finished");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(FocusField());
    const std::pair<int, int> empty = LastSpot();
    EXPECT_GE(empty.first, 0);
    EXPECT_NEAR(empty.second, kFieldY, 14) << "the spot is on the field's line";

    ASSERT_EQ(Xdotool("type ni").status, 0);
    RgbImage::Difference difference = WaitForContent(composing, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("composing");
    EXPECT_TRUE(WaitUntil([&] { return LastSpot().first > empty.first; }, kFrameTimeout))
        << "the spot follows the caret";
    EXPECT_EQ(LastSpot().second, empty.second);

    ASSERT_EQ(Xdotool("key Return").status, 0);
    difference = WaitForContent(finished, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("finished");
    EXPECT_EQ(Logged("commit").size(), 1u);

    ASSERT_EQ(Xdotool("key ctrl+a ctrl+c").status, 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return ClipboardReader::Read(fServer.Name(), 1s).text == kFinished; }, kFrameTimeout))
        << "the shortcuts did not reach the field";
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

// The server going away drops what it was composing, and the keys go on to the field.
TEST_F(InputMethodTest, TypingGoesOnWhenTheServerGoesAway) {
    const RgbImage typed = ToolPicture({"--click", kField, "--type", "xy"}, "typed");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(FocusField());
    const RgbImage composing = ToolPicture({"--click", kField, "--compose", "ab"}, "composing");
    ASSERT_EQ(Xdotool("type ab").status, 0);
    RgbImage::Difference difference = WaitForContent(composing, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("composing");

    ASSERT_EQ(kill(fInputMethod.Pid(), SIGKILL), 0);
    int status = 0;
    ASSERT_TRUE(fInputMethod.WaitForExit(5s, &status));
    ASSERT_EQ(Xdotool("type xy").status, 0);
    difference = WaitForContent(typed, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

// Against a real input method server (fcitx5 with its XIM front end and only the plain
// keyboard): the program opens it, and the keys go through it into the field.
class Fcitx5Test : public AtomariumX11Fixture {
protected:
    Fcitx5Test() { fOptions.inputMethod = "fcitx"; }

    // Starts fcitx5 with its own home and runtime directory and no session bus (nothing
    // of the user's setup), with the settings files `conf` holds (name, content), points
    // into the field and waits until the server has given it the focus.
    void StartServer(const std::vector<std::pair<std::string, std::string>>& conf,
                     const std::string& addons) {
        const std::string confDir = fDir + ".config/fcitx5/conf/";
        ASSERT_EQ(ShellCommand::Run("mkdir -p " + confDir).status, 0);
        for (const auto& [name, content] : conf)
            std::ofstream(confDir + name) << content;
        std::string error;
        ASSERT_TRUE(fFcitx.Start(
            "/usr/bin/fcitx5",
            {"DISPLAY=" + fServer.Name(), "HOME=" + fDir, "XDG_CONFIG_HOME", "XDG_DATA_HOME",
             "XDG_RUNTIME_DIR=" + fDir, "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"},
            fDir + "fcitx5.log", &error,
            {"--disable", "all", "--enable", addons, "--verbose", "xim=5,key_trace=5"}))
            << error;
        fTestHelpers.push_back(fFcitx.Pid());
        const std::string servers = "DISPLAY=" + fServer.Name() + " xprop -root XIM_SERVERS";
        ASSERT_TRUE(WaitUntil(
            [&] {
                return ShellCommand::Run(servers).output.find("@server=fcitx") != std::string::npos;
            },
            kStartTimeout))
            << fFcitx.Log();
        ASSERT_NO_FATAL_FAILURE(PointerTo(kFieldX, kFieldY, true));
        // Keys typed before the program has its context go straight to the field; once
        // the server has one, they go through it.
        ASSERT_TRUE(
            WaitUntil([&] { return fFcitx.Log().find("XIM_SET_IC_FOCUS") != std::string::npos; },
                      kFrameTimeout))
            << fFcitx.Log();
    }

    // fcitx5 writes its settings into the test's directory when the X server goes: it
    // ends first, so that the directory goes whole.
    void TearDown() override {
        fFcitx.Kill();
        AtomariumX11Fixture::TearDown();
    }

    AppProcess fFcitx;
};

TEST_F(Fcitx5Test, KeysGoThroughTheServerIntoTheField) {
    if (!ShellCommand::Have("fcitx5"))
        GTEST_SKIP() << "fcitx5 is not installed (scripts/setup installs it)";
    const RgbImage typed = ToolPicture({"--click", kField, "--type", "ab"}, "typed");
    ASSERT_NO_FATAL_FAILURE(StartServer({}, "xcb,xim,keyboard"));
    ASSERT_EQ(Xdotool("type ab").status, 0);
    const RgbImage::Difference difference = WaitForContent(typed, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
    EXPECT_NE(fFcitx.Log().find("KeyEvent: Key(b"), std::string::npos) << fFcitx.Log();
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

// fcitx5 set to compose on the spot, with the keyboard's word hints on so that the
// letters typed are composed: they show in the field, underlined, not in a window of the
// server's. fcitx5 puts its caret at the start of what it composes where the picture has
// it at the end, so the two may differ in those two caret columns and nowhere else.
TEST_F(Fcitx5Test, ComposesOnTheSpotInTheField) {
    if (!ShellCommand::Have("fcitx5"))
        GTEST_SKIP() << "fcitx5 is not installed (scripts/setup installs it)";
    const RgbImage composing = ToolPicture({"--click", kField, "--compose", "ab"}, "composing");
    ASSERT_NO_FATAL_FAILURE(StartServer(
        {{"xim.conf", "UseOnTheSpot=True\n"}, {"keyboard.conf", "EnableHintByDefault=True\n"}},
        "xcb,xim,keyboard,spell"));
    ASSERT_EQ(Xdotool("type ab").status, 0);
    const RgbImage::Difference difference = WaitForContent(composing, kFrameTimeout);
    const int lineHeight = 16;
    EXPECT_LE(difference.bottom - difference.top + 1, lineHeight)
        << difference.Describe() << Keep("composing");
    EXPECT_LE(difference.count, 2 * (difference.bottom - difference.top + 1))
        << difference.Describe() << Keep("composing") << fFcitx.Log();
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

// With no input method named, a server that runs is never asked for: keys type directly.
class NoInputMethodTest : public InputMethodTest {
protected:
    NoInputMethodTest() { fOptions.inputMethod.clear(); }
};

TEST_F(NoInputMethodTest, NothingConnectsAndKeysTypeDirectly) {
    const RgbImage typed = ToolPicture({"--click", kField, "--type", "ab"}, "typed");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(PointerTo(kFieldX, kFieldY, true));
    ASSERT_EQ(Xdotool("type ab").status, 0);
    const RgbImage::Difference difference = WaitForContent(typed, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
    EXPECT_TRUE(Logged("open").empty()) << "the program opened the input method";
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

} // namespace
