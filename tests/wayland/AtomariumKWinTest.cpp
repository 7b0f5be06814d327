// The real program as a client of a KWin of the test's own, on its virtual backend,
// driven through KWin's fake input and checked against what atomarium-shot renders for
// the same input.

#include "tests/e2e/RgbImage.h"
#include "tests/wayland/CompositorTest.h"
#include "tests/wayland/KWinCompositor.h"
#include "tests/wayland/ProtocolLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace {

class AtomariumKWinTest : public CompositorTest {
protected:
    KWinCompositor fKWin;
    // The output, in the compositor's pixels, and its scale; the window draws at fScale.
    int fOutputWidth = kScreenWidth, fOutputHeight = kScreenHeight;
    PixelScale fOutputScale = 1;
    // The program writes its protocol log (protocol.log), and the window is not looked
    // for on the output at start.
    bool fProtocolLog = false;

    bool Screenshot(RgbImage* image, std::string* error) override {
        return fKWin.Screenshot(image, error);
    }
    const char* CompositorName() const override { return "kwin"; }

    void SetUp() override {
        if (!KWinCompositor::Available())
            GTEST_SKIP() << "kwin_wayland is not installed (scripts/setup installs it)";
        ASSERT_NO_FATAL_FAILURE(MakeDirectory());
        std::string error;
        ASSERT_TRUE(fKWin.Start(fOutputWidth, fOutputHeight, std::to_string(fOutputScale.Value()),
                                fDir, &error))
            << error;
        // Off the window while it is looked for.
        ASSERT_TRUE(fKWin.MovePointer(fOutputWidth - 1, fOutputHeight - 1));
        ASSERT_NO_FATAL_FAILURE(RunTool({"--shot", fDir + "start.png"}));
        fStartImage = ReadPicture("start.png");
        std::vector<std::string> settings = fKWin.ClientSettings();
        if (fProtocolLog)
            settings.push_back("WAYLAND_DEBUG=1");
        ASSERT_TRUE(fApp.Start(ATOMARIUM_PATH, settings, fDir + "atomarium.log", &error, {},
                               fProtocolLog ? fDir + "protocol.log" : std::string()))
            << error;
        if (!fProtocolLog) {
            ASSERT_NO_FATAL_FAILURE(WaitForWindow());
        }
    }

    void TearDown() override {
        fApp.Kill();
        fKWin.Stop();
        KeepOrRemoveDirectory();
    }

    // To the middle of the window's pixel (x, y): at a fractional scale a pixel's first
    // device pixel may start a little after its edge. A window drawn at another scale than
    // the output's is shown smaller or larger by their ratio.
    void MovePointer(int x, int y) override {
        fPointerX = x;
        fPointerY = y;
        const double ratio = fScale.Value() / fOutputScale.Value();
        ASSERT_TRUE(fKWin.MovePointer(fLeft / fOutputScale.Value() + (x + 0.5) * ratio,
                                      fTop / fOutputScale.Value() + (y + 0.5) * ratio));
    }

    void ClickAt(int x, int y) {
        ASSERT_NO_FATAL_FAILURE(MovePointer(x, y));
        ASSERT_TRUE(fKWin.Click(1));
    }

    // A push of He fills the pages as it does headless at the window's scale.
    void CheckThePush() {
        std::istringstream dumps(
            RunTool({"--press", "He", "--dump", "-", "--shot", fDir + "he.png"}));
        int x = 0, y = 0;
        ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));
        ClickAt(x, y);
        const RgbImage::Difference difference =
            WaitForContent(ReadPicture("he.png"), kFrameTimeout);
        EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("he");
    }
};

// The window shows whole at its size (the start-up found it), and a push of an element
// fills the pages as it does headless.
TEST_F(AtomariumKWinTest, PushFillsThePages) {
    CheckThePush();
}

TEST_F(AtomariumKWinTest, HintOpensWhereItOpensHeadlessAndCloses) {
    CheckTheHint();
}

// An output at 1.5: the window draws at that scale into a buffer of 1182 x 824, as sharp
// as headless at 1.5 (pixel for pixel), at its own size in the compositor's pixels, and
// takes clicks where they land at that scale.
class FractionalKWinTest : public AtomariumKWinTest {
protected:
    FractionalKWinTest() { fScale = fOutputScale = PixelScale::FromUnits(180); }
};

TEST_F(FractionalKWinTest, DrawsSharpAtTheOutputsScale) {
    ASSERT_EQ(fStartImage.Width(), 1182);
    ASSERT_EQ(fStartImage.Height(), 824);
    CheckThePush();
}

// An output too small for the window at its scale (700 x 500 at 1.5), whose size KWin
// sends the toplevel as its configure bounds: the window takes the largest scale at
// which it fits them, 1.325, where its 788 x 549 pixels are 1044 x 727 of the output's
// 1050 x 750, and shows that buffer at 696 x 485 of the compositor's pixels. (Where the
// compositor then places it decides whether its rows fall on whole device pixels, so it
// is not compared with the headless picture.)
class FittingKWinTest : public AtomariumKWinTest {
protected:
    FittingKWinTest() {
        fOutputWidth = 700;
        fOutputHeight = 500;
        fOutputScale = PixelScale::FromUnits(180);
        fProtocolLog = true;
    }
};

TEST_F(FittingKWinTest, TakesTheLargestScaleThatFits) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    ProtocolLog log;
    for (;;) {
        log = ProtocolLog::Read(fApp.ErrorLog());
        if (!log.mainBuffers.empty() && log.mainBuffers.back().width == 1044)
            break;
        ASSERT_TRUE(std::chrono::steady_clock::now() < deadline && fApp.Running())
            << "no frame of 1044 pixels (see " << fDir << "protocol.log)";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const ProtocolLog::Attached& shown = log.mainBuffers.back();
    EXPECT_EQ(shown.height, 727);
    EXPECT_EQ(shown.bufferScale, 1);
    EXPECT_EQ(shown.destinationWidth, 696);
    EXPECT_EQ(shown.destinationHeight, 485);
    // No frame at another size went before it: the compositor places a window by its first.
    for (const ProtocolLog::Attached& earlier : log.mainBuffers)
        EXPECT_EQ(earlier.width, 1044) << "a frame of " << earlier.width << " pixels went first";
}

} // namespace
