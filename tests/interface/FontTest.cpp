// The interface fonts: their metrics, and that a measured string is as wide as the
// string a view draws.

#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BFont.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

namespace {

// Pins the exact numbers that layouts in pixels depend on for the plain font, and only relations
// for the bold and fixed ones.
TEST(FontTest, InterfaceFontsHaveTheLayoutsMetrics) {
    font_height plain;
    be_plain_font->GetHeight(&plain);
    EXPECT_EQ(plain.ascent, 10);
    EXPECT_EQ(plain.descent, 3);
    EXPECT_EQ(be_plain_font->Size(), 10);
    EXPECT_STREQ(be_plain_font->Family(), "Liberation Sans");
    EXPECT_EQ(be_plain_font->StringWidth(" "), 3);
    // Ten digits of 6 each; with a length of 2 only "01" is measured, giving 12, and a null string
    // measures 0.
    EXPECT_EQ(be_plain_font->StringWidth("0123456789"), 60);
    EXPECT_EQ(be_plain_font->StringWidth("0123", 2), 12);
    EXPECT_EQ(be_plain_font->StringWidth(nullptr), 0);

    EXPECT_TRUE(be_bold_font->IsBold());
    EXPECT_FALSE(be_plain_font->IsBold());
    EXPECT_GT(be_bold_font->StringWidth("Atomic Data"), be_plain_font->StringWidth("Atomic Data"));
    EXPECT_NE(*be_fixed_font, *be_plain_font);
    // The narrowest and the widest letters measure the same only if the font is monospaced.
    EXPECT_EQ(be_fixed_font->StringWidth("iiii"), be_fixed_font->StringWidth("MMMM"));
}

TEST(FontTest, FacesSizesAndCopies) {
    BFont font(be_plain_font);
    EXPECT_EQ(font, *be_plain_font);
    font.SetSize(20);
    EXPECT_NE(font, *be_plain_font);
    // Four digits are 24 wide at size 10, so the bound is 36; twice the size need not give exactly
    // twice the width once advances are rounded.
    EXPECT_GT(font.StringWidth("0000"), 1.5f * be_plain_font->StringWidth("0000"));
    font.SetFamilyAndStyle("Liberation Sans", "Bold");
    EXPECT_TRUE(font.IsBold());
    font.SetFace(B_REGULAR_FACE);
    EXPECT_FALSE(font.IsBold());
    font.SetSize(-3);
    EXPECT_EQ(font.Size(), 20) << "a size that is not positive is refused";
}

// Draws a run of black letters at (2, 20) and remembers how wide it measured.
class TextView : public BView {
public:
    // The white background and the black text of Draw are what the pixel scan tells apart.
    explicit TextView(BRect frame) : BView(frame, "text", B_FOLLOW_NONE, B_WILL_DRAW) {
        SetViewColor(255, 255, 255);
    }
    void Draw(BRect) override {
        SetHighColor(0, 0, 0);
        DrawString("HHHHHHHH", BPoint(2, 20));
        // Stored on the window's thread, so the test reads it under the window's lock, after
        // waiting for the drawing to finish.
        penAfter = PenLocation();
    }
    BPoint penAfter;
};

TEST(FontTest, MeasuredWidthIsTheDrawnWidth) {
    HeadlessDriver driver;
    driver.Start();
    auto* window = new BWindow(BRect(50, 50, 249, 89), "Text", B_TITLED_WINDOW, 0);
    auto* view = new TextView(BRect(0, 0, 199, 39));
    window->AddChild(view);
    window->Show();
    driver.WaitUntilIdle();

    float width = 0;
    BPoint pen;
    driver.WithLock(window, [&] {
        width = view->StringWidth("HHHHHHHH");
        pen = view->penAfter;
    });
    EXPECT_EQ(pen, BPoint(2 + width, 20)) << "the pen moves past the string";

    // The ink of the last letter ends within its advance, and close to it.
    const HeadlessImage image = driver.WindowImage(window);
    // Stays -1 if nothing was drawn, which fails the lower bound below.
    int rightmostInk = -1;
    for (int x = 0; x < image.Width(); ++x) {
        for (int y = 0; y < image.Height(); ++y) {
            // Counts a pixel as ink when it is more than half dark, leaving out faint antialiased
            // edges. Columns are scanned left to right, so the last hit is the rightmost.
            if (image.PixelAt(x, y).red < 128)
                rightmostInk = x;
        }
    }
    // The text starts at x = 2, so its advance ends at 2 + width; the ink must stop before that,
    // by at most 3 pixels.
    EXPECT_LT(rightmostInk, 2 + int(width));
    EXPECT_GE(rightmostInk, 2 + int(width) - 3);
    driver.Stop();
}

} // namespace
