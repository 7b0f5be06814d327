// The real program as a client of a sway compositor of the test's own, with an input
// method of the test's that composes and commits text through the compositor: a text
// field with the focus turns the input method on, what it composes shows underlined in
// the field, what it commits lands there, and the focus leaving turns it off.

#include "tests/e2e/AppProcess.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/wayland/CompositorTest.h"
#include "tests/wayland/InputMethodClient.h"
#include "tests/wayland/SwayCompositor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A point inside the name field, which starts with "trivial name", in content
// coordinates; and the field's row of the window, which holds it whole.
constexpr int kFieldX = 120;
constexpr int kFieldY = 448;
constexpr int kFieldRowTop = kFieldY - 14;
constexpr int kFieldRowHeight = 28;

// text-input-v3's content type for text of no particular kind.
constexpr unsigned kHintNone = 0;
constexpr unsigned kPurposeNormal = 0;

// Whether one row of the part of `after` that differs from `before` holds a line of
// changed pixels nearly as wide as that part: an underline under newly drawn text,
// which no row of glyphs has.
bool HasUnderline(const RgbImage& before, const RgbImage& after) {
    const RgbImage::Difference changed = before.CompareWith(after);
    if (changed.count == 0)
        return false;
    const int width = changed.right - changed.left + 1;
    for (int y = changed.top; y <= changed.bottom; y++) {
        int run = 0, longest = 0;
        for (int x = changed.left; x <= changed.right; x++) {
            const bool differs = std::memcmp(before.PixelAt(x, y), after.PixelAt(x, y), 3) != 0;
            run = differs ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= 12 && longest * 4 >= width * 3)
            return true;
    }
    return false;
}

class TextInputTest : public CompositorTest {
public:
    SwayCompositor fSway;
    InputMethodClient fInputMethod;

    bool Screenshot(RgbImage* image, std::string* error) override {
        return fSway.Screenshot(image, error);
    }
    const char* CompositorName() const override { return "sway"; }

    void MovePointer(int x, int y) override {
        fPointerX = x;
        fPointerY = y;
        ASSERT_TRUE(fSway.MovePointer(fLeft + x, fTop + y));
    }

    void SetUp() override {
        if (!SwayCompositor::Available())
            GTEST_SKIP() << "sway, grim or wtype is not installed (scripts/setup installs them)";
        ASSERT_NO_FATAL_FAILURE(MakeDirectory());
        std::string error;
        ASSERT_TRUE(fSway.Start(kScreenWidth, kScreenHeight, 1, "", fDir + "sway.log", &error))
            << error;
        // Before the program, as an input method of the desktop's would be.
        ASSERT_TRUE(fInputMethod.Start(SocketPath(), &error)) << error;
        ASSERT_NO_FATAL_FAILURE(RunTool({"--shot", fDir + "start.png"}));
        fStartImage = ReadPicture("start.png");
        ASSERT_TRUE(
            fApp.Start(ATOMARIUM_PATH, fSway.ClientSettings(), fDir + "atomarium.log", &error))
            << error;
        ASSERT_NO_FATAL_FAILURE(WaitForWindow());
    }

    // The program ends on SIGTERM with status 0 and has said nothing: in a sanitizer
    // build, the sanitizers found nothing either.
    void TearDown() override {
        if (fApp.Running()) {
            const int status = EndWith(SIGTERM);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the program ended with status " << status;
            EXPECT_EQ(fApp.Log(), "");
        }
        fApp.Kill();
        fSway.Stop();
        KeepOrRemoveDirectory();
    }

    // The compositor's socket, which the input method reaches by its full path.
    std::string SocketPath() const {
        std::string runtime, name;
        for (const std::string& setting : fSway.ClientSettings()) {
            if (setting.rfind("XDG_RUNTIME_DIR=", 0) == 0)
                runtime = setting.substr(16);
            else if (setting.rfind("WAYLAND_DISPLAY=", 0) == 0)
                name = setting.substr(16);
        }
        return runtime + "/" + name;
    }

    // A click at a point of the window's content. The pointer then leaves for the title
    // bar, so that its sprite stays off the fields.
    void ClickAt(int x, int y) {
        ASSERT_NO_FATAL_FAILURE(MovePointer(x, y));
        ASSERT_TRUE(fSway.Click());
        ASSERT_NO_FATAL_FAILURE(MovePointer(-4, -15));
    }

    // A click where the headless tool clicks for `action` ("--press", "--tab") on the
    // control named `name`.
    void ClickAsToolDoes(const std::string& action, const std::string& name) {
        std::istringstream dump(RunTool({action, name, "--dump", "-"}));
        std::string line;
        ASSERT_TRUE(std::getline(dump, line));
        int x = 0, y = 0;
        ASSERT_TRUE(DumpedPointer(line, &x, &y)) << line.substr(0, 200);
        ClickAt(x, y);
    }

    // The name field's row as sway shows it once `test` holds of it; whether it did
    // within the time.
    bool WaitForFieldRow(const std::function<bool(const RgbImage&)>& test) {
        const Clock::time_point deadline = Clock::now() + kFrameTimeout;
        do {
            std::string error;
            if (Screenshot(&fLastShot, &error) &&
                test(fLastShot.Crop(fLeft, fTop + kFieldRowTop, kContentWidth, kFieldRowHeight)))
                return true;
        } while (Clock::now() < deadline);
        return false;
    }

    bool WaitForInputMethod(const std::function<bool()>& condition) {
        return fInputMethod.WaitUntil(condition, kFrameTimeout);
    }

    // The name field's text, through the clipboard: all of it selected and copied, until
    // it is `expected` or the time is up.
    std::string FieldText(const std::string& expected) {
        const Clock::time_point deadline = Clock::now() + kFrameTimeout;
        ShellCommand::Result pasted;
        do {
            EXPECT_EQ(fSway.Wtype("-M ctrl -k a -k c -m ctrl").status, 0);
            pasted = fSway.Client("wl-paste --no-newline 2>/dev/null");
        } while (pasted.output != expected && Clock::now() < deadline);
        return pasted.output;
    }
};

// Focusing the field turns the input method on, for text of no particular kind; what it
// composes shows in the field, underlined, and is no part of the text; what it commits
// then replaces it and lands in the text at the caret.
TEST_F(TextInputTest, ComposedTextShowsUnderlinedAndCommittedTextLands) {
    RunTool({"--click", std::to_string(kFieldX) + "," + std::to_string(kFieldY), "--key", "End",
             "--shot", fDir + "focused.png", "--type", "Xé", "--shot", fDir + "committed.png"});
    ClickAt(kFieldX, kFieldY);
    ASSERT_TRUE(WaitForInputMethod([&] { return fInputMethod.Active(); }))
        << "the input method was never activated\nthe program said:\n"
        << fApp.Log();
    EXPECT_EQ(fInputMethod.Activations(), 1);
    EXPECT_EQ(fInputMethod.ContentHint(), kHintNone);
    EXPECT_EQ(fInputMethod.ContentPurpose(), kPurposeNormal);
    ASSERT_EQ(fSway.Wtype("-k End").status, 0);
    const RgbImage focused = ReadPicture("focused.png");
    RgbImage::Difference difference = WaitForContent(focused, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("focused");

    fInputMethod.Compose("wxyz", 4, 4);
    const RgbImage focusedRow = focused.Crop(0, kFieldRowTop, kContentWidth, kFieldRowHeight);
    ASSERT_TRUE(WaitForFieldRow([&](const RgbImage& row) { return HasUnderline(focusedRow, row); }))
        << "the field shows no underlined text" << Keep("composing");

    fInputMethod.Commit("Xé");
    difference = WaitForContent(ReadPicture("committed.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("committed");
    EXPECT_EQ(FieldText("trivial nameXé"), "trivial nameXé");
    EXPECT_TRUE(fInputMethod.Active());
}

// What takes the keyboard focus from the window turns the input method off, and the
// field getting it back turns it on again.
class FocusLeavingTest;

struct FocusThief {
    const char* name;
    std::function<void(FocusLeavingTest&)> take;
    std::function<void(FocusLeavingTest&)> giveBack;
};

void PrintTo(const FocusThief& thief, std::ostream* out) {
    *out << thief.name;
}

class FocusLeavingTest : public TextInputTest, public ::testing::WithParamInterface<FocusThief> {
public:
    AppProcess fOther;

    void TearDown() override {
        fOther.Kill();
        TextInputTest::TearDown();
    }

    // Another program's window, which sway focuses when it maps.
    static void OpenOther(FocusLeavingTest& self) {
        std::string error;
        ASSERT_TRUE(self.fOther.Start("/usr/bin/weston-simple-shm", self.fSway.ClientSettings(),
                                      self.fDir + "other.log", &error))
            << error;
    }
    static void CloseOther(FocusLeavingTest& self) { self.fOther.Kill(); }

    // The program's own alert, which its key closes.
    static void OpenAbout(FocusLeavingTest& self) { self.ClickAsToolDoes("--press", "About"); }
    static void CloseAbout(FocusLeavingTest& self) {
        ASSERT_EQ(self.fSway.Wtype("-k Escape").status, 0);
    }

    // Another page of the window, where the field hides and the focus with it; the
    // field's own page brings the field back, and a click the focus.
    static void ShowAnotherPage(FocusLeavingTest& self) {
        self.ClickAsToolDoes("--tab", "Physical");
    }
    static void ShowTheFieldsPage(FocusLeavingTest& self) {
        ASSERT_NO_FATAL_FAILURE(self.ClickAsToolDoes("--tab", "General"));
        self.ClickAt(kFieldX, kFieldY);
    }
};

TEST_P(FocusLeavingTest, TurnsTheInputMethodOffAndBackOn) {
    if (std::string(GetParam().name) == "AnotherProgram" &&
        !ShellCommand::Have("weston-simple-shm"))
        GTEST_SKIP() << "weston's demo clients are not installed";
    ClickAt(kFieldX, kFieldY);
    ASSERT_TRUE(WaitForInputMethod([&] { return fInputMethod.Active(); }))
        << "the input method was never activated";
    ASSERT_NO_FATAL_FAILURE(GetParam().take(*this));
    EXPECT_TRUE(WaitForInputMethod([&] { return !fInputMethod.Active(); }))
        << "the input method stayed on";
    EXPECT_EQ(fInputMethod.Deactivations(), 1);

    ASSERT_NO_FATAL_FAILURE(GetParam().giveBack(*this));
    EXPECT_TRUE(WaitForInputMethod([&] { return fInputMethod.Active(); }))
        << "the input method stayed off";
    EXPECT_EQ(fInputMethod.Activations(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Thieves, FocusLeavingTest,
    ::testing::Values(
        FocusThief{"AnotherProgram", FocusLeavingTest::OpenOther, FocusLeavingTest::CloseOther},
        FocusThief{"TheProgramsAlert", FocusLeavingTest::OpenAbout, FocusLeavingTest::CloseAbout},
        FocusThief{"AnotherPageOfTheWindow", FocusLeavingTest::ShowAnotherPage,
                   FocusLeavingTest::ShowTheFieldsPage}),
    [](const auto& info) { return std::string(info.param.name); });

// Typed keys reach the field as they always did while an input method runs that takes
// none of them. (Without one, sway never gives the text input the focus, and weston
// offers no text-input-v3: the other end-to-end tests type there.)
TEST_F(TextInputTest, TypedKeysStillLandInTheField) {
    RunTool({"--click", std::to_string(kFieldX) + "," + std::to_string(kFieldY), "--type", "18x",
             "--key", "BackSpace", "--shot", fDir + "typed.png"});
    ClickAt(kFieldX, kFieldY);
    ASSERT_TRUE(WaitForInputMethod([&] { return fInputMethod.Active(); }));
    ASSERT_EQ(fSway.Wtype("-- 18x").status, 0);
    ASSERT_EQ(fSway.Wtype("-k BackSpace").status, 0);
    const RgbImage::Difference difference = WaitForContent(ReadPicture("typed.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
}

} // namespace
