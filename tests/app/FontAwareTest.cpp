// VEKFontAware_BTextControl's arithmetic on controls that are in no window, and the
// pages' care for controls that were never added.

#include "kit/VEKFontAware.h"
#include "pages/DataBoxC.h"
#include "pages/TabElectronicC.h"
#include "pages/TabGeneralC.h"
#include "pages/TabNuclearC.h"
#include "pages/TabPhysicalC.h"
#include "pages/TabThermodynamicalC.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// Ten digits of 6 pixels each in the interface font.
constexpr const char* kSixtyWideLabel = "0123456789";

std::unique_ptr<BTextControl> NewControl(BRect frame, const char* label, float divider) {
    auto control =
        std::make_unique<BTextControl>(frame, "tc", label, nullptr, nullptr,
                                       B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    control->SetDivider(divider);
    return control;
}

float FontHeightOf(const BTextControl& control) {
    font_height height;
    control.GetFontHeight(&height);
    return height.ascent + height.descent;
}

TEST(FontAwareTest, TheFixtureLabelIsSixtyPixelsWide) {
    auto control = NewControl(BRect(0, 2, 197, 21), kSixtyWideLabel, 40);
    ASSERT_EQ(control->StringWidth(kSixtyWideLabel), 60);
    ASSERT_LT(FontHeightOf(*control), 19);
}

struct SizeCase {
    const char* name;
    BRect frame;
    const char* label;
    float divider;
    float dividerAfter;
    float widthAfter;
    float heightAfter; // negative: the font's ascent + descent
};

// Names the case in test listings instead of printing its bytes.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class FontAwareSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FontAwareSizeTest, DividerWidthAndHeight) {
    const SizeCase& c = GetParam();
    auto control = NewControl(c.frame, c.label, c.divider);
    VEKFontAware_BTextControl(control.get());
    EXPECT_EQ(control->Divider(), c.dividerAfter);
    EXPECT_EQ(control->Frame().Width(), c.widthAfter);
    EXPECT_EQ(control->Frame().Height(),
              c.heightAfter < 0 ? FontHeightOf(*control) : c.heightAfter);
    EXPECT_EQ(control->Frame().LeftTop(), c.frame.LeftTop());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontAwareSizeTest,
    ::testing::Values(
        SizeCase{"LabelWiderThanDividerWidensIt", BRect(0, 2, 197, 21), kSixtyWideLabel, 40, 70,
                 197, 19},
        SizeCase{"NarrowLabelKeepsDivider", BRect(0, 2, 197, 21), "ab", 85, 85, 197, 19},
        SizeCase{"WideEnoughEntryKeepsWidth", BRect(0, 2, 197, 21), "ab", 150, 150, 197, 19},
        SizeCase{"NarrowEntryGrowsToForty", BRect(0, 2, 197, 21), "ab", 170, 170, 210, 19},
        SizeCase{"WidenedDividerAlsoGrowsTheControl", BRect(0, 2, 80, 21), kSixtyWideLabel, 40, 70,
                 110, 19},
        SizeCase{"TallerControlKeepsHeight", BRect(0, 0, 197, 40), "ab", 50, 50, 197, 40},
        SizeCase{"LowControlGrowsToTheFont", BRect(0, 0, 197, 6), "ab", 50, 50, 197, -1}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// The entry field moves by half the height difference less 2 and narrows by 5, again on
// every call. Its height is set to the font's first, as a toolkit that sizes entries by
// their font would have it, so that the difference is not zero.
TEST(FontAwareTest, EntryFieldMovesAndNarrowsOnEveryCall) {
    for (const BRect frame : {BRect(0, 2, 197, 21), BRect(0, 0, 197, 40)}) {
        SCOPED_TRACE(frame.Height());
        auto control = NewControl(frame, "ab", 50);
        BTextView* entry = control->TextView();
        entry->ResizeTo(entry->Bounds().Width(), FontHeightOf(*control));
        for (int call = 1; call <= 2; ++call) {
            const BRect before = entry->Frame();
            VEKFontAware_BTextControl(control.get());
            const BRect after = entry->Frame();
            const float expectedMove = (frame.Height() - FontHeightOf(*control)) * 0.5f - 2;
            EXPECT_GT(expectedMove, 0);
            EXPECT_EQ(after.top - before.top, expectedMove) << "call " << call;
            EXPECT_EQ(after.left, before.left) << "call " << call;
            EXPECT_EQ(after.Width(), before.Width() - 5) << "call " << call;
            EXPECT_EQ(after.Height(), before.Height()) << "call " << call;
            EXPECT_EQ(control->Frame(), frame) << "call " << call;
        }
    }
}

// The entry of a control of the pages' usual height keeps its place: the toolkit puts it
// 2 pixels inside the control, so the centring step moves it by nothing.
TEST(FontAwareTest, DefaultHeightEntryStaysInPlace) {
    auto control = NewControl(BRect(0, 2, 197, 21), "symbol:", 40);
    const float top = control->TextView()->Frame().top;
    VEKFontAware_BTextControl(control.get());
    EXPECT_EQ(control->TextView()->Frame().top, top);
}

// A page destroyed before its first attach frees the controls it never added; the leak
// checker of the sanitizer build sees any that it does not.
TEST(PageLifetimeTest, PagesNeverAttachedFreeTheirChildren) {
    const std::function<BView*()> makers[] = {
        [] { return new TabGeneralC(); },         [] { return new TabPhysicalC(); },
        [] { return new TabThermodynamicalC(); }, [] { return new TabElectronicC(); },
        [] { return new TabNuclearC(); },         [] { return new DataBoxC(); },
    };
    for (const auto& make : makers) {
        BView* view = make();
        EXPECT_EQ(view->CountChildren(), 0) << view->Name();
        delete view;
    }
}

} // namespace
