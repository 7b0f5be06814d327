/*
 * Renders controls in chosen states through the headless driver and compares their pixels with
 * stored PNG files. A case supplies two steps: one builds a view while the window is being opened,
 * the other brings it into its state by input; the fixture then waits for the window to settle,
 * takes the pixels and hands them to one shared check. That check either compares or, in update
 * mode, rewrites the stored picture. Scaled fixtures run a chosen part of the same cases at other
 * pixel scales under suffixed names, and the alert fixtures reuse the check for a window that
 * opens and closes by itself. The scale has to be set in a fixture's constructor, before the
 * harness is set up.
 */
#include "tests/controls/ControlsHarness.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BAlert.h"
#include "toolkit/interface/BBox.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BScrollBar.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTabView.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/render/PixelDiff.h"
#include "toolkit/render/PngFile.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>

// Golden screenshots of the controls, one per state. A comparison allows a small
// difference per channel and a few differing pixels, for anti-aliased text. To rewrite
// the goldens after a deliberate change of the look:
//     ATOMARIUM_UPDATE_GOLDENS=1 build/tests/controls/controls_test --gtest_filter='Look*'
// then look at every changed PNG in tests/controls/golden/ before committing it.

namespace {

// Passed to both the comparison and the diff picture, so that the picture marks pixels by the same
// threshold as the count.
constexpr int kChannelTolerance = 24;

// The name serves three ends: golden file name, test name suffix and the key by which the scaled
// tests pick cases. It must therefore be unique and hold only letters, digits and underscores, as
// GoogleTest demands of test names.
struct GoldenCase {
    const char* name;
    // Builds the view under test into the window (locked); returns it.
    std::function<BView*(BWindow*)> build;
    // Brings it into the state to show, with the window unlocked.
    std::function<void(ControlsHarness&, HeadlessDriver&, BView*)> act;
};

// GoogleTest finds this overload by argument lookup and prints the name for a parameter; otherwise
// it would dump the bytes of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

// The harness is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second fixture base. The alert fixtures derive from this class too
// but run under TEST_F, where no parameter exists, so shared code such as Check must not call
// GetParam.
class ControlsLook : public ControlsHarness, public ::testing::WithParamInterface<GoldenCase> {
public:
    // The null test comes first, as an unset variable gives a null pointer, from which no
    // std::string may be built. Just the exact value "1" turns updating on; "true" or "yes" still
    // compares.
    static bool Updating() {
        const char* update = std::getenv("ATOMARIUM_UPDATE_GOLDENS");
        return update != nullptr && std::string(update) == "1";
    }

    // Returns void because the ASSERT macros need it. A failed ASSERT leaves this method alone,
    // not its caller, so the caller still releases the mouse button afterwards.
    void Check(const Canvas& actual, const std::string& name) {
        std::string path = std::string(ATOMARIUM_CONTROLS_GOLDEN_DIR) + "/" + name + ".png";
        // Update mode returns before any comparison: such a run passes with whatever was drawn, as
        // long as the file can be written.
        if (Updating()) {
            ASSERT_EQ(PngFile::Write(actual, path), B_OK) << path;
            return;
        }
        Canvas expected;
        // Without a golden there is nothing to compare with, so the check ends here instead of
        // going on with an empty canvas.
        ASSERT_EQ(PngFile::Read(path, &expected), B_OK)
            << path << " is missing: run with ATOMARIUM_UPDATE_GOLDENS=1 to make it";
        PixelDiff::Result result = PixelDiff::Compare(expected, actual, kChannelTolerance);
        // One pixel in 200 may differ, rounded down: a button of 76 by 25 has 1900 pixels, so 9
        // may differ and the tenth fails. A picture of fewer than 200 pixels has to match
        // entirely, within the channel tolerance.
        int allowed = result.total / 200;
        if (!result.Matches(allowed)) {
            // The pictures go to the temporary directory under the golden's name, so a failed run
            // leaves the goldens untouched and several failures don't overwrite one another.
            std::string out = ::testing::TempDir() + "controls-" + name;
            PngFile::Write(actual, out + "-actual.png");
            PngFile::Write(PixelDiff::Visualize(expected, actual, kChannelTolerance),
                           out + "-diff.png");
            ADD_FAILURE() << name << ": " << result.differing << " of " << result.total
                          << " pixels differ (largest channel difference " << result.maxDelta
                          << "); see " << out << "-actual.png and -diff.png";
        }
    }
};

// BRect edges are inclusive, so the default frame is 76 by 25 pixels. The button is already in the
// window when it is returned, and the cases set default, focus or enabled state on it after that.
BButton* Button(BWindow* window, const char* label, BRect frame = BRect(10, 10, 85, 34)) {
    auto* button = new BButton(frame, "Button", label, new BMessage(FourCC("gold")));
    window->AddChild(button);
    return button;
}

// The act for cases whose state is complete once built.
void Nothing(ControlsHarness&, HeadlessDriver&, BView*) {}

// The order matters: build, act, settle, capture, and only then release.
TEST_P(ControlsLook, MatchesItsGolden) {
    const GoldenCase& c = GetParam();
    BView* view = nullptr;
    // OpenWindow returns the window, so the view gets out through the captured variable. The
    // window is 800 by 240 pixels, which holds the largest case, the tab view that ends at x 775.
    BWindow* window = OpenWindow(BRect(40, 40, 839, 279), [&](BWindow* w) { view = c.build(w); });
    c.act(*this, *driver, view);
    // Input and drawing have to be dealt with before the capture, or the picture could still show
    // the state before the act.
    Idle();
    Check(ViewPixels(view), c.name);
    // The pressed case leaves the mouse button down on purpose. Releasing it before Check would
    // photograph an unpressed button; leaving it down would end the test in the middle of a click.
    driver->Release();
    Idle();
    (void)window;
}

// Seven paragraphs, the first much longer than the others, for a text view 91 pixels high.
const char* kLongText = "The text area of a data page: a text view in a scroll view with a "
                        "fancy border and a vertical scroll bar.\nSecond line.\nThird line.\n"
                        "Fourth line.\nFifth line.\nSixth line.\nSeventh line.";

// Changing a name here means renaming its PNG files, the scaled ones included, and the entry in
// OneOfEachKind if it has one.
const GoldenCase kGoldenCases[] = {
    GoldenCase{"button", [](BWindow* w) { return Button(w, "About"); }, Nothing},
    GoldenCase{"button_pressed", [](BWindow* w) { return Button(w, "About"); },
               [](ControlsHarness&, HeadlessDriver& d, BView* v) {
                   // The point is in the button's own coordinates, well inside its 76 by 25
                   // pixels. Press has no Release here; the test body does that after the capture.
                   d.MovePointer(v, BPoint(30, 12));
                   d.Press();
               }},
    GoldenCase{"button_default",
               [](BWindow* w) {
                   BButton* b = Button(w, "Thanks...");
                   b->MakeDefault(true);
                   return b;
               },
               Nothing},
    GoldenCase{"button_focused",
               [](BWindow* w) {
                   // Focus is a matter of the window, so the call has to follow Button, which adds
                   // the view to it.
                   BButton* b = Button(w, "Focus");
                   b->MakeFocus(true);
                   return b;
               },
               Nothing},
    GoldenCase{"button_disabled",
               [](BWindow* w) {
                   BButton* b = Button(w, "Off");
                   b->SetEnabled(false);
                   return b;
               },
               Nothing},
    GoldenCase{"button_element",
               [](BWindow* w) {
                   // A square of 26 by 26 pixels with a white high colour, in place of the default
                   // frame and colour.
                   BButton* b = Button(w, "Uub", BRect(10, 10, 35, 35));
                   b->SetHighColor(255, 255, 255);
                   return b;
               },
               Nothing},
    GoldenCase{"box_fancy",
               [](BWindow* w) {
                   // No border is given, so this case shows the constructor's default; box_plain
                   // has to spell out the resize mode and flags to reach the border argument.
                   auto* box = new BBox(BRect(10, 10, 250, 90), "box");
                   box->SetLabel("Elements");
                   box->AddChild(new BStringView(BRect(10, 25, 200, 38), "StringView",
                                                 "Groups:   1   2   3"));
                   w->AddChild(box);
                   return box;
               },
               Nothing},
    GoldenCase{"box_plain",
               [](BWindow* w) {
                   auto* box = new BBox(BRect(10, 10, 250, 90), "box", B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                        B_WILL_DRAW, B_PLAIN_BORDER);
                   box->SetLabel("Atomic Data");
                   w->AddChild(box);
                   return box;
               },
               Nothing},
    GoldenCase{"stringviews",
               [](BWindow* w) {
                   // The panel is what gets captured, so one golden covers three alignments. The
                   // string views are 191 pixels wide, far more than their text, to make the
                   // alignment visible; the first keeps the default.
                   auto* panel =
                       new BView(BRect(10, 10, 200, 60), "panel", B_FOLLOW_NONE, B_WILL_DRAW);
                   panel->SetViewColor(221, 221, 221);
                   auto* left =
                       new BStringView(BRect(0, 0, 190, 12), "StringView", "* Lanthanoides");
                   auto* centre = new BStringView(BRect(0, 15, 190, 29), "StringView", "VII");
                   centre->SetAlignment(B_ALIGN_CENTER);
                   auto* right = new BStringView(BRect(0, 32, 190, 42), "StringView", "**");
                   right->SetAlignment(B_ALIGN_RIGHT);
                   panel->AddChild(left);
                   panel->AddChild(centre);
                   panel->AddChild(right);
                   w->AddChild(panel);
                   return panel;
               },
               Nothing},
    GoldenCase{"tabview",
               [](BWindow* w) {
                   auto* tabs = new BTabView(BRect(5, 15, 775, 169), "View", B_WIDTH_AS_USUAL,
                                             B_FOLLOW_LEFT | B_FOLLOW_TOP);
                   // A page repeats its name in a string view, so the picture tells which page is
                   // in front and not just which tab is raised.
                   for (const char* name :
                        {"General", "Physical", "Thermodynamical", "Electronic", "Nuclear"}) {
                       auto* page = new BView(BRect(5, 5, 763, 125), name,
                                              B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
                       page->SetViewColor(211, 211, 211);
                       page->AddChild(new BStringView(BRect(0, 2, 200, 16), "StringView", name));
                       tabs->AddTab(page, new BTab());
                   }
                   tabs->SetViewColor(211, 211, 211);
                   w->AddChild(tabs);
                   return tabs;
               },
               [](ControlsHarness&, HeadlessDriver& d, BView* v) {
                   // The cast holds because this case's build returned a BTabView; act receives it
                   // as a plain BView.
                   auto* tabs = static_cast<BTabView*>(v);
                   BRect frame;
                   // The act runs with the window unlocked, so the tab's frame is read under the
                   // lock. The click follows after the lock is given back, and aims at the middle
                   // of that frame, wherever the label widths have put the tab.
                   d.WithLock(v->Window(), [&] { frame = tabs->TabFrame(2); });
                   d.Click(v,
                           BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
               }},
    GoldenCase{"scrollview_text",
               [](BWindow* w) {
                   // Only the scroll view is added to the window, since it takes the text view in
                   // as its child. It is also the view returned, so the golden includes border and
                   // bar.
                   auto* text = new BTextView(BRect(10, 10, 395, 100), "View", BRect(0, 0, 385, 80),
                                              B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
                   text->SetText(kLongText);
                   auto* scroll = new BScrollView("View", text, B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                                  B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, false,
                                                  true, B_FANCY_BORDER);
                   w->AddChild(scroll);
                   return scroll;
               },
               Nothing},
    GoldenCase{"scrollview_both",
               [](BWindow* w) {
                   auto* area =
                       new BView(BRect(10, 10, 200, 100), "area", B_FOLLOW_ALL, B_WILL_DRAW);
                   area->SetViewColor(255, 255, 255);
                   auto* scroll = new BScrollView("scroll", area, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0,
                                                  true, true, B_PLAIN_BORDER);
                   // The range comes before the value, because a bar holds its value within its
                   // range. 150 of 0 to 300 puts the thumb halfway, while the horizontal bar is
                   // given no value.
                   scroll->ScrollBar(B_VERTICAL)->SetRange(0, 300);
                   scroll->ScrollBar(B_VERTICAL)->SetProportion(0.25f);
                   scroll->ScrollBar(B_VERTICAL)->SetValue(150);
                   scroll->ScrollBar(B_HORIZONTAL)->SetRange(0, 100);
                   scroll->ScrollBar(B_HORIZONTAL)->SetProportion(0.6f);
                   w->AddChild(scroll);
                   return scroll;
               },
               Nothing}};

// The names come out as States/ControlsLook.MatchesItsGolden/button, so a filter can pick a single
// state.
INSTANTIATE_TEST_SUITE_P(States, ControlsLook, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same windows on a screen of a higher scale: one control of each kind, drawn with
// that many device pixels per pixel, sharp text and the same layout. At the fractional
// scales every edge still lies on a whole device pixel.
class ControlsLookScaled : public ControlsLook {
protected:
    // Takes the same steps as the unscaled test, with a check of the size in device pixels before
    // the comparison. The suffix keeps the goldens of the scales apart, as in box_fancy_2x.png.
    void MatchesGolden(const std::string& suffix) {
        const GoldenCase& c = GetParam();
        BView* view = nullptr;
        OpenWindow(BRect(40, 40, 839, 279), [&](BWindow* w) { view = c.build(w); });
        c.act(*this, *driver, view);
        Idle();
        BRect bounds;
        // Bounds are in layout pixels and don't grow with the scale. The fancy box is 240 + 1 =
        // 241 wide; at scale 1.5 that makes 361.5, so a picture of 361 or 362 device pixels
        // passes.
        Locked(view->Window(), [&] { bounds = view->Bounds(); });
        Canvas pixels = ViewPixels(view);
        // Where its edges land on the screen's pixels decides the last pixel.
        EXPECT_NEAR(pixels.Width(), (bounds.Width() + 1) * scale.Value(), 1);
        Check(pixels, std::string(c.name) + suffix);
        driver->Release();
        Idle();
    }
};

// One class per scale, as GoogleTest constructs the fixture before calling SetUp and the scale has
// to be known by then.
class ControlsLookAt2x : public ControlsLookScaled {
public:
    ControlsLookAt2x() { scale = 2; }
};
class ControlsLookAt1_5x : public ControlsLookScaled {
public:
    // 180 units stand for 1.5 and 210 for 1.75, that is 120 units to a scale of 1; both are whole
    // numbers, so no rounding enters.
    ControlsLookAt1_5x() { scale = PixelScale::FromUnits(180); }
};
class ControlsLookAt1_75x : public ControlsLookScaled {
public:
    ControlsLookAt1_75x() { scale = PixelScale::FromUnits(210); }
};

TEST_P(ControlsLookAt2x, MatchesItsGolden) {
    MatchesGolden("_2x");
}
TEST_P(ControlsLookAt1_5x, MatchesItsGolden) {
    MatchesGolden("_1.5x");
}
TEST_P(ControlsLookAt1_75x, MatchesItsGolden) {
    MatchesGolden("_1.75x");
}

// The cases above whose names are these.
std::vector<GoldenCase> OneOfEachKind() {
    // A name that matches no case is passed over silently: after a rename in kGoldenCases its
    // scaled tests would just vanish. The set holds std::string, so names are compared by content
    // and not by pointer.
    const std::set<std::string> kinds = {"button_focused", "box_fancy",       "stringviews",
                                         "tabview",        "scrollview_text", "scrollview_both"};
    std::vector<GoldenCase> chosen;
    // The result follows the order of kGoldenCases, not that of the set.
    for (const GoldenCase& c : kGoldenCases) {
        if (kinds.count(c.name) != 0)
            chosen.push_back(c);
    }
    return chosen;
}

// The same prefix can serve three times because the fixture's name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(OneOfEachKind, ControlsLookAt2x, ::testing::ValuesIn(OneOfEachKind()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(OneOfEachKind, ControlsLookAt1_5x, ::testing::ValuesIn(OneOfEachKind()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(OneOfEachKind, ControlsLookAt1_75x, ::testing::ValuesIn(OneOfEachKind()),
                         [](const auto& info) { return std::string(info.param.name); });

// The alert is a window of its own: its whole frame is the golden.
class AlertLook : public ControlsLook {
protected:
    void ShowInfoAlertAndCheck(const std::string& golden);
};

// Shows the alert without blocking, waits until it has been drawn, checks it, then answers it from
// the keyboard and expects the window to be gone.
void AlertLook::ShowInfoAlertAndCheck(const std::string& golden) {
    auto* alert =
        new BAlert("", "Atomarium\n\nAn interactive periodic table of the elements.", "Thanks...",
                   nullptr, nullptr, B_WIDTH_AS_USUAL, B_EVEN_SPACING, B_INFO_ALERT);
    // With a null invoker Go returns without waiting for an answer; this thread has to stay free
    // to take the picture and press the key.
    ASSERT_EQ(alert->Go(nullptr), B_OK);
    // The alert may not have been drawn yet when Go returns, so its image is polled. The limit of
    // ten seconds keeps an alert that fails to appear from hanging the run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (driver->WindowImage(alert).IsEmpty() && std::chrono::steady_clock::now() < deadline) {
        Idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The first image that isn't empty need not be the final one, so the window settles once more
    // before the capture.
    Idle();
    Check(WindowPixels(alert), golden);
    // Enter answers with the alert's single button; the other two labels are null.
    driver->PressKey("Enter");
    Idle();
    // By now the alert may have been deleted. The pointer serves only to ask the driver about that
    // window; don't call anything through it after the answer.
    EXPECT_FALSE(driver->HasWindow(alert));
}

// Each scale has a golden of its own, as Check compares device pixels.
TEST_F(AlertLook, InfoAlertMatchesItsGolden) {
    ShowInfoAlertAndCheck("alert_info");
}

// An alert on a screen of scale 2 is drawn at that scale, as its application's windows.
class AlertLookAt2x : public AlertLook {
public:
    AlertLookAt2x() { scale = 2; }
};

TEST_F(AlertLookAt2x, InfoAlertMatchesItsGolden) {
    ShowInfoAlertAndCheck("alert_info_2x");
}

class AlertLookAt1_5x : public AlertLook {
public:
    AlertLookAt1_5x() { scale = PixelScale::FromUnits(180); }
};

TEST_F(AlertLookAt1_5x, InfoAlertMatchesItsGolden) {
    ShowInfoAlertAndCheck("alert_info_1.5x");
}

} // namespace
