/*
 * Boxes and string views are checked by the pixels they leave in a headless window, next to a few
 * direct getter checks. Views are built in the callback of OpenWindow; later changes run inside
 * Locked, then Idle lets the redraw finish, and after that the pixels are fetched. Without the
 * Idle a test could read the picture from before the change. Text shows up as dark pixels and
 * stray drawing as pixels unlike the panel colour, so no stored pictures are needed.
 */
#include "tests/controls/ControlsHarness.h"
#include "toolkit/interface/BBox.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/render/ClassicLook.h"

namespace {

// CountNot leaves alpha out of its comparison, so the three 216 values decide what counts as
// panel.
constexpr rgb_color kPanel = {216, 216, 216, 255};

// Pixels darker than the panel: text and border lines.
int CountDark(const Canvas& canvas) {
    // Red alone is tested: a panel pixel has 216 and is skipped, black has 0 and counts, and a
    // blended glyph edge counts once it falls below 120.
    int count = 0;
    for (int y = 0; y < canvas.Height(); y++) {
        for (int x = 0; x < canvas.Width(); x++)
            count += canvas.PixelAt(x, y).red < 120 ? 1 : 0;
    }
    return count;
}

class BoxTest : public ControlsHarness {
protected:
    void SetUp() override {
        // The base starts the driver that OpenWindow works through, so it has to run first.
        ControlsHarness::SetUp();
        window = OpenWindow(BRect(50, 50, 449, 249), [this](BWindow* w) {
            box = new BBox(BRect(10, 10, 300, 150), "box");
            child = new BStringView(BRect(10, 30, 200, 43), "StringView", "inside");
            box->AddChild(child);
            w->AddChild(box);
        });
    }

    // The strip of the top border where the label stands.
    Canvas LabelStrip() {
        Canvas all = ViewPixels(box);
        // BRect edges are inclusive: 0 to 14 gives 15 rows, and the 291 pixel wide box is cropped
        // up to column 290.
        return Crop(all, BRect(0, 0, all.Width() - 1, 14));
    }

    BWindow* window = nullptr;
    BBox* box = nullptr;
    BStringView* child = nullptr;
};

TEST_F(BoxTest, LabelIsCopiedAndDrawnInTheTopBorder) {
    Canvas unlabelled = LabelStrip();
    // An array instead of a literal, so that it can be changed after SetLabel to show that the box
    // keeps its own copy.
    char label[] = "Elements";
    Locked(window, [&] {
        EXPECT_EQ(box->Label(), nullptr);
        box->SetLabel(label);
        label[0] = 'X';
        EXPECT_STREQ(box->Label(), "Elements");
    });
    Idle();
    Canvas labelled = LabelStrip();
    // The label can hide dark border pixels, so its letters must outweigh that loss by more than
    // 20.
    EXPECT_GT(CountDark(labelled), CountDark(unlabelled) + 20) << "the label's letters";

    // A longer label covers more of the border; clearing it brings the plain border back.
    Locked(window, [&] { box->SetLabel("Atomic Data, longer"); });
    Idle();
    EXPECT_GT(CountDark(LabelStrip()), CountDark(labelled));
    Locked(window, [&] { box->SetLabel(nullptr); });
    Idle();
    EXPECT_EQ(CountDark(LabelStrip()), CountDark(unlabelled));
}

TEST_F(BoxTest, ChildrenStayInsideAndBordersDiffer) {
    Locked(window, [&] {
        EXPECT_EQ(child->Parent(), box);
        EXPECT_EQ(child->Window(), window);
    });
    Canvas fancy = ViewPixels(box);
    Locked(window, [&] { box->SetBorder(B_PLAIN_BORDER); });
    Idle();
    Canvas plain = ViewPixels(box);
    Locked(window, [&] { box->SetBorder(B_NO_BORDER); });
    Idle();
    Canvas none = ViewPixels(box);
    // The frame's corner pixel: etched, plain and none all differ.
    BRect bottomRight(fancy.Width() - 2, fancy.Height() - 2, fancy.Width() - 1, fancy.Height() - 1);
    // The box is 291 by 141 pixels, so this block covers columns 289 to 290 and rows 139 to 140.
    // It lies far from the child view, which leaves the border as the thing that can colour it.
    EXPECT_NE(CountNot(Crop(fancy, bottomRight), kPanel), 0);
    EXPECT_NE(CountNot(Crop(plain, bottomRight), kPanel), 0);
    EXPECT_EQ(CountNot(Crop(none, bottomRight), kPanel), 0);
}

class StringViewTest : public ControlsHarness {};

TEST_F(StringViewTest, TextIsCopiedFitsShortViewsAndIsClippedToTheFrame) {
    BStringView* views[3] = {};
    char text[] = "Groups: 1 2 3";
    BWindow* window = OpenWindow(BRect(50, 50, 449, 249), [&](BWindow* w) {
        // 13, 11 and 16 pixels high, as the application's legends are.
        views[0] = new BStringView(BRect(10, 10, 150, 22), "a", text);
        views[1] = new BStringView(BRect(10, 40, 150, 50), "b", "**");
        // Only 31 pixels wide, so the text has to be cut off at the right edge.
        views[2] = new BStringView(BRect(10, 70, 40, 85), "c", "a text much longer than its view");
        for (BStringView* v : views)
            w->AddChild(v);
    });
    text[0] = 'X';
    Locked(window, [&] { EXPECT_STREQ(views[0]->Text(), "Groups: 1 2 3"); });

    // The glyphs stand inside the view: a row of panel colour above and below the ink
    // is not required, but the ink's rows must all lie within the view.
    Canvas all = WindowPixels(window);
    // The views are direct children of the window and the scale is 1, so Frame() can crop the
    // window's picture without conversion.
    for (BStringView* v : views) {
        BRect frame;
        Locked(window, [&] { frame = v->Frame(); });
        EXPECT_GT(CountDark(Crop(all, frame)), 5) << v->Name();
        // For the third view, framed 10,70 to 40,85, the bands are rows 67 to 69, rows 86 to 88,
        // and columns 41 to 100 beside it. The first two reach 30 pixels past the right edge to
        // catch text that leaves the frame diagonally. They must stay clear of the neighbouring
        // views.
        BRect above(frame.left, frame.top - 3, frame.right + 30, frame.top - 1);
        BRect below(frame.left, frame.bottom + 1, frame.right + 30, frame.bottom + 3);
        BRect beside(frame.right + 1, frame.top, frame.right + 60, frame.bottom);
        EXPECT_EQ(CountNot(Crop(all, above), kPanel), 0) << v->Name();
        EXPECT_EQ(CountNot(Crop(all, below), kPanel), 0) << v->Name();
        EXPECT_EQ(CountNot(Crop(all, beside), kPanel), 0) << v->Name();
    }
}

TEST_F(StringViewTest, SetTextAndAlignmentRedrawAndColoursFollowTheParent) {
    BStringView* view = nullptr;
    BView* parent = nullptr;
    BWindow* window = OpenWindow(BRect(50, 50, 449, 249), [&](BWindow* w) {
        parent = new BView(BRect(0, 0, 300, 100), "parent", B_FOLLOW_NONE, B_WILL_DRAW);
        parent->SetViewColor(221, 221, 221);
        view = new BStringView(BRect(10, 10, 200, 23), "s", "left");
        parent->AddChild(view);
        w->AddChild(parent);
    });
    Locked(window, [&] {
        EXPECT_EQ(view->ViewColor(), make_color(221, 221, 221));
        EXPECT_EQ(view->HighColor(), make_color(0, 0, 0));
    });
    auto inkColumns = [&] {
        Canvas pixels = ViewPixels(view);
        // Both stay -1 when the view holds no dark pixel. Columns are scanned from left to right,
        // so the first hit fixes the left end and the latest hit the right end.
        int first = -1, last = -1;
        for (int x = 0; x < pixels.Width(); x++) {
            for (int y = 0; y < pixels.Height(); y++) {
                if (pixels.PixelAt(x, y).red < 120) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
        }
        return std::make_pair(first, last);
    };
    auto [leftFirst, leftLast] = inkColumns();
    EXPECT_LT(leftFirst, 5);

    Locked(window, [&] { view->SetAlignment(B_ALIGN_RIGHT); });
    Idle();
    auto [rightFirst, rightLast] = inkColumns();
    // The view has columns 0 to 190, so the ink must end within the last ten.
    EXPECT_GT(rightLast, 180);
    // Equal ink widths show that the text moved without being cut or redrawn over its old place.
    EXPECT_EQ(rightLast - rightFirst, leftLast - leftFirst);

    Locked(window, [&] { view->SetText("a wider text now"); });
    Idle();
    auto [wideFirst, wideLast] = inkColumns();
    EXPECT_LT(wideFirst, rightFirst);
    // The two texts end in different letters, whose ink may stop a pixel or two apart at the same
    // right edge.
    EXPECT_NEAR(wideLast, rightLast, 2);
}

} // namespace
