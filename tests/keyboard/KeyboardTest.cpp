// The keyboard on the real application: the arrow keys move the focus over the table of
// element buttons, text fields and the tab strip keep their own arrows, and Ctrl+Q and
// Ctrl+W end the program.

#include "tests/app/AppTestSupport.h"

#include "pages/TabViewC.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <ostream>
#include <string>

namespace {

struct ArrowCase {
    const char* from;
    const char* key;
    const char* to;
};

void PrintTo(const ArrowCase& c, std::ostream* out) {
    *out << c.from << " " << c.key << " -> " << c.to;
}

class KeyboardTest : public AppTest {
protected:
    // Gives the focus to the main window's button labelled `label`, as Tab would.
    void FocusButton(const std::string& label) {
        WithWindow([&](WindowPTEC* window) {
            BButton* found = nullptr;
            for (BButton* button : runner.Driver().FindViewsOf<BButton>(window)) {
                if (label == button->Label())
                    found = button;
            }
            ASSERT_NE(found, nullptr) << label;
            found->MakeFocus(true);
        });
    }
};

class ArrowTest : public KeyboardTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowTest, MovesTheFocusToTheNearestButtonInItsRowOrColumn) {
    const ArrowCase& c = GetParam();
    FocusButton(c.from);
    Key(c.key);
    EXPECT_EQ(FocusedLabel(), c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArrowTest,
    ::testing::Values(
        // Period 1: the whole width of the table between hydrogen and helium; nothing
        // above it or left of it (the legends take no focus).
        ArrowCase{"H", "Right", "He"}, ArrowCase{"H", "Down", "Li"}, ArrowCase{"H", "Up", "H"},
        ArrowCase{"H", "Left", "H"}, ArrowCase{"He", "Left", "H"}, ArrowCase{"He", "Down", "Ne"},
        ArrowCase{"Li", "Up", "H"},
        // Across the gap between groups 2 and 3 (and past the "*" legend in it).
        ArrowCase{"Be", "Right", "B"}, ArrowCase{"B", "Left", "Be"}, ArrowCase{"Ba", "Right", "Lu"},
        ArrowCase{"Lu", "Left", "Ba"}, ArrowCase{"Sr", "Right", "Y"},
        // Across the empty grid row 8 to the lanthanoides and actinoides, and back.
        ArrowCase{"Lr", "Down", "La"}, ArrowCase{"La", "Down", "Ac"}, ArrowCase{"La", "Up", "Lr"},
        ArrowCase{"Ac", "Up", "La"}, ArrowCase{"Uub", "Down", "Dy"},
        // Edges: no button further on, and no wrapping.
        ArrowCase{"Ac", "Down", "Ac"}, ArrowCase{"Fr", "Down", "Fr"}, ArrowCase{"Ra", "Down", "Ra"},
        ArrowCase{"Rn", "Right", "Rn"}, ArrowCase{"Rn", "Down", "Rn"},
        ArrowCase{"Uub", "Right", "Uub"},
        // The About button stands beside both rows below the table; the nearer centre wins.
        ArrowCase{"Yb", "Right", "About"}, ArrowCase{"About", "Left", "No"}),
    [](const ::testing::TestParamInfo<ArrowCase>& info) {
        return std::string(info.param.from) + info.param.key;
    });

// A run of arrows is a walk: each step starts where the last one ended.
TEST_F(KeyboardTest, ArrowsWalkTheTable) {
    FocusButton("H");
    for (const char* key :
         {"Down", "Down", "Right", "Right", "Down", "Down", "Down", "Down", "Down", "Down", "Down"})
        Key(key);
    // H, Li, Na, Mg, Al, Ga, In, Tl; period 7 has nothing under group 13, so Tl goes
    // on to Ho among the lanthanoides, then Es, the bottom, where it stays.
    EXPECT_EQ(FocusedLabel(), "Es");
}

// Inside an entry field the arrows move the caret; the focus stays in the field, even
// with the "number:" field right beside it.
TEST_F(KeyboardTest, ArrowsInAFieldMoveTheCaret) {
    BTextView* entry = nullptr;
    WithWindow([&](WindowPTEC* window) {
        BTextControl* field = FieldLabelled(window, 0, "symbol:");
        ASSERT_NE(field, nullptr);
        entry = field->TextView();
        field->MakeFocus(true);
    });
    Type("ab");
    const struct {
        const char* key;
        int32 caret;
    } steps[] = {{"Left", 1}, {"Left", 0}, {"Right", 1}, {"Right", 2}, {"Right", 2}};
    for (const auto& step : steps) {
        Key(step.key);
        WithWindow([&](WindowPTEC* window) {
            EXPECT_EQ(window->CurrentFocus(), entry) << step.key;
            int32 start = -1;
            int32 end = -1;
            entry->GetSelection(&start, &end);
            EXPECT_EQ(start, step.caret) << step.key;
        });
    }
}

// In the tab strip Left and Right switch the tabs; the focus stays on the strip.
TEST_F(KeyboardTest, LeftAndRightInTheTabStripSwitchTabs) {
    TabViewC* tabs = nullptr;
    WithWindow([&](WindowPTEC* window) {
        tabs = TabsOf(window);
        tabs->MakeFocus(true);
    });
    Key("Right");
    Key("Right");
    Key("Left");
    WithWindow([&](WindowPTEC* window) {
        EXPECT_EQ(window->CurrentFocus(), tabs);
        EXPECT_EQ(tabs->Selection(), 1);
    });
}

// Ctrl+Q quits the application; Ctrl+W closes the main window, which ends it too. Both
// go by the key's Latin letter, so they work the same on a Russian layout, where the
// keys type "й" and "ц".
struct ShortcutCase {
    const char* name;
    const char* bytes;
    char latin;
};

void PrintTo(const ShortcutCase& c, std::ostream* out) {
    *out << "Ctrl+" << c.name;
}

class ShortcutTest : public KeyboardTest, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ShortcutTest, EndsTheProgram) {
    const ShortcutCase& c = GetParam();
    runner.Screen().PressKey(c.bytes, B_COMMAND_KEY | B_CONTROL_KEY, c.latin);
    EXPECT_TRUE(runner.Driver().WaitForEnd());
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutTest,
                         ::testing::Values(ShortcutCase{"Q", "q", 'q'}, ShortcutCase{"W", "w", 'w'},
                                           ShortcutCase{"RussianQ", "\xd0\xb9", 'q'},
                                           ShortcutCase{"RussianW", "\xd1\x86", 'w'}),
                         [](const ::testing::TestParamInfo<ShortcutCase>& info) {
                             return std::string(info.param.name);
                         });

// Ctrl with Alt and the keys of Q or W is no shortcut of the program's (desktops and
// layouts keep such chords for themselves): the program runs on, and Ctrl+Q alone
// still ends it.
TEST_F(KeyboardTest, CtrlAltWithQOrWEndsNothing) {
    const uint32 ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
    runner.Screen().PressKey("q", ctrl | B_OPTION_KEY, 'q');
    runner.Screen().PressKey("w", ctrl | B_OPTION_KEY, 'w');
    ASSERT_TRUE(runner.WaitUntilIdle());
    EXPECT_NE(runner.MainWindow(), nullptr) << "the main window is still open";
    runner.Screen().PressKey("q", ctrl, 'q');
    EXPECT_TRUE(runner.Driver().WaitForEnd());
}

} // namespace
