// The real program as a client of a KWin of the test's own, on its virtual backend,
// driven through KWin's fake input and checked against what atomarium-shot renders for
// the same input.

#include "tests/e2e/RgbImage.h"
#include "tests/wayland/CompositorTest.h"
#include "tests/wayland/KWinCompositor.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class AtomariumKWinTest : public CompositorTest {
protected:
    KWinCompositor fKWin;

    bool Screenshot(RgbImage* image, std::string* error) override {
        return fKWin.Screenshot(image, error);
    }
    const char* CompositorName() const override { return "kwin"; }

    void SetUp() override {
        if (!KWinCompositor::Available())
            GTEST_SKIP() << "kwin_wayland is not installed (scripts/setup installs it)";
        ASSERT_NO_FATAL_FAILURE(MakeDirectory());
        std::string error;
        ASSERT_TRUE(
            fKWin.Start(kScreenWidth, kScreenHeight, std::to_string(fScale.Value()), fDir, &error))
            << error;
        // Off the window while it is looked for.
        ASSERT_TRUE(fKWin.MovePointer(kScreenWidth - 1, kScreenHeight - 1));
        ASSERT_NO_FATAL_FAILURE(RunTool({"--shot", fDir + "start.png"}));
        fStartImage = ReadPicture("start.png");
        ASSERT_TRUE(
            fApp.Start(ATOMARIUM_PATH, fKWin.ClientSettings(), fDir + "atomarium.log", &error))
            << error;
        ASSERT_NO_FATAL_FAILURE(WaitForWindow());
    }

    void TearDown() override {
        fApp.Kill();
        fKWin.Stop();
        KeepOrRemoveDirectory();
    }

    void MovePointer(int x, int y) override {
        fPointerX = x;
        fPointerY = y;
        // The middle of the logical pixel: at a fractional scale its first device pixel
        // may start a little after its logical edge.
        ASSERT_TRUE(
            fKWin.MovePointer(fLeft / fScale.Value() + x + 0.5, fTop / fScale.Value() + y + 0.5));
    }

    void ClickAt(int x, int y) {
        ASSERT_NO_FATAL_FAILURE(MovePointer(x, y));
        ASSERT_TRUE(fKWin.Click(1));
    }
};

// The window shows whole at its size (the start-up found it), and a push of an element
// fills the pages as it does headless.
TEST_F(AtomariumKWinTest, PushFillsThePages) {
    std::istringstream dumps(RunTool({"--press", "He", "--dump", "-", "--shot", fDir + "he.png"}));
    int x = 0, y = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));
    ClickAt(x, y);
    const RgbImage::Difference difference = WaitForContent(ReadPicture("he.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("he");
}

TEST_F(AtomariumKWinTest, HintOpensWhereItOpensHeadlessAndCloses) {
    CheckTheHint();
}

// An output at 1.5: the window draws at that scale, as sharp as headless at 1.5 (pixel
// for pixel), at its own size in the compositor's pixels, and takes clicks where they land
// at that scale.
class FractionalKWinTest : public AtomariumKWinTest {
protected:
    FractionalKWinTest() { fScale = PixelScale::FromUnits(180); }
};

TEST_F(FractionalKWinTest, DrawsSharpAtTheOutputsScale) {
    ASSERT_EQ(fStartImage.Width(), 1182);
    ASSERT_EQ(fStartImage.Height(), 824);
    std::istringstream dumps(RunTool({"--press", "He", "--dump", "-", "--shot", fDir + "he.png"}));
    int x = 0, y = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));
    ClickAt(x, y);
    const RgbImage::Difference difference = WaitForContent(ReadPicture("he.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("he");
}

} // namespace
