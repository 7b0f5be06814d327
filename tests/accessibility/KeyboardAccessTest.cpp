// Reaching everything from the keyboard on the real application: typing a symbol finds
// its button, Ctrl+PageDown and Ctrl+Tab turn the pages, every stop of the Tab ring
// shows the focus, and the text areas scroll by keys.

#include "tests/app/AppTestSupport.h"

#include "pages/TabViewC.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BScrollBar.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

class KeyboardAccessTest : public AppTest {
protected:
    int32 Page() {
        int32 page = -1;
        WithWindow([&](WindowPTEC* window) { page = TabsOf(window)->Selection(); });
        return page;
    }

    // The scroll view of the General page's text area, given the focus as Tab would.
    BScrollView* FocusDescriptionArea() {
        BScrollView* scroll = nullptr;
        WithWindow([&](WindowPTEC* window) {
            for (BScrollView* s : runner.Driver().FindViewsOf<BScrollView>(window))
                scroll = s;
            if (scroll != nullptr)
                scroll->MakeFocus(true);
        });
        return scroll;
    }

    float ScrollValue(BScrollView* scroll, float* maximum = nullptr) {
        float value = -1;
        WithWindow([&](WindowPTEC*) {
            BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
            value = bar->Value();
            float minimum = 0;
            if (maximum != nullptr)
                bar->GetRange(&minimum, maximum);
        });
        return value;
    }
};

struct TypedCase {
    const char* typed;
    const char* focused; // empty: no button has the focus
};

void PrintTo(const TypedCase& c, std::ostream* out) {
    *out << '"' << c.typed << "\" -> " << c.focused;
}

class TypeToFindTest : public KeyboardAccessTest,
                       public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypeToFindTest, TypingASymbolFocusesItsButton) {
    Type(GetParam().typed);
    EXPECT_EQ(FocusedLabel(), GetParam().focused);
}

INSTANTIATE_TEST_SUITE_P(Symbols, TypeToFindTest,
                         ::testing::Values(TypedCase{"h", "H"}, TypedCase{"he", "He"},
                                           TypedCase{"HE", "He"}, TypedCase{"u", "U"},
                                           TypedCase{"uu", "Uun"}, TypedCase{"uub", "Uub"},
                                           TypedCase{"ca", "Ca"}, TypedCase{"c", "C"},
                                           // A letter that ends no symbol starts a new one.
                                           TypedCase{"hx", "Xe"},
                                           // Nothing starts with q: the focus stays where it was.
                                           TypedCase{"q", ""}, TypedCase{"heq", "He"}),
                         [](const ::testing::TestParamInfo<TypedCase>& info) {
                             std::string name;
                             for (const char* c = info.param.typed; *c != '\0'; ++c)
                                 name += std::isupper(static_cast<unsigned char>(*c))
                                             ? std::string("Cap") + *c
                                             : std::string(1, *c);
                             return name;
                         });

// From a focused button typing goes on among the table's buttons, and Space pushes the
// button found.
TEST_F(KeyboardAccessTest, TypedButtonIsPushedBySpace) {
    Type("li");
    ASSERT_EQ(FocusedLabel(), "Li");
    Type("he");
    ASSERT_EQ(FocusedLabel(), "He");
    Key("Space");
    WithWindow([&](WindowPTEC* window) {
        EXPECT_EQ(std::string(FieldLabelled(window, 0, "name:")->Text()), "Helium");
    });
}

// Letters typed into a field are text, not a search.
TEST_F(KeyboardAccessTest, FieldsKeepTheirLetters) {
    ClickOn([](WindowPTEC* window) { return FieldLabelled(window, 0, "symbol:"); });
    Type("he");
    WithWindow([&](WindowPTEC* window) {
        EXPECT_EQ(std::string(FieldLabelled(window, 0, "symbol:")->Text()), "he");
        EXPECT_EQ(window->CurrentFocus(), FieldLabelled(window, 0, "symbol:")->TextView());
    });
}

// Ctrl+PageDown and Ctrl+Tab go forward, Ctrl+PageUp and Ctrl+Shift+Tab back, from
// anywhere in the window and without wrapping; the tab strip takes the focus.
TEST_F(KeyboardAccessTest, PageKeysTurnThePagesWithoutWrapping) {
    const struct {
        const char* key;
        int32 page;
    } steps[] = {{"Ctrl+PageUp", 0},    {"Ctrl+PageDown", 1}, {"Ctrl+Tab", 2},
                 {"Ctrl+PageDown", 3},  {"Ctrl+Tab", 4},      {"Ctrl+PageDown", 4},
                 {"Ctrl+Shift+Tab", 3}, {"Ctrl+PageUp", 2}};
    Type("he"); // from a button of the table
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(Page(), step.page) << step.key;
        WithWindow([&](WindowPTEC* window) {
            EXPECT_EQ(window->CurrentFocus(), TabsOf(window)) << step.key;
        });
    }
    // From a field of the page shown, too.
    ClickOn([](WindowPTEC* window) { return FieldLabelled(window, 2, "melting point:"); });
    Key("Ctrl+PageDown");
    EXPECT_EQ(Page(), 3);
}

// The goal, in seven keys: "He", Space, four times Ctrl+PageDown.
TEST_F(KeyboardAccessTest, HeliumsNuclearPageInSevenKeys) {
    for (const char* key :
         {"h", "e", "Space", "Ctrl+PageDown", "Ctrl+PageDown", "Ctrl+PageDown", "Ctrl+PageDown"})
        Key(key);
    EXPECT_EQ(Page(), 4);
    WithWindow([&](WindowPTEC* window) {
        EXPECT_EQ(std::string(FieldLabelled(window, 4, "atomic radius:")->Text()), "0.49");
    });
}

// Every stop of the first 30 Tabs shows navigation blue where the focus is: a button's
// underline, a field's frame, a scroll view's border, or the mark of a view that draws
// none of its own.
TEST_F(KeyboardAccessTest, EveryTabStopIsMarked) {
    constexpr rgb_color kNavigation = {0, 0, 229, 255};
    std::vector<std::string> stops;
    for (int i = 0; i < 30; ++i) {
        Key("Tab");
        BRect area;
        std::string name;
        WithWindow([&](WindowPTEC* window) {
            BView* focus = window->CurrentFocus();
            ASSERT_NE(focus, nullptr);
            // An entry's text view is framed by its control.
            BView* shown = dynamic_cast<BTextView*>(focus) != nullptr ? focus->Parent() : focus;
            name = std::string(shown->Name()) + "#" + std::to_string(i + 1);
            area = window->ConvertFromScreen(shown->ConvertToScreen(shown->Bounds())) &
                   window->Bounds();
        });
        const HeadlessImage image = runner.Screen().WindowImage(runner.MainWindowId());
        int blue = 0;
        for (int y = int(area.top); y <= int(area.bottom); ++y) {
            for (int x = int(area.left); x <= int(area.right); ++x) {
                const rgb_color c = image.PixelAt(x, y);
                blue += c.red == kNavigation.red && c.green == kNavigation.green &&
                        c.blue == kNavigation.blue;
            }
        }
        EXPECT_GE(blue, 4) << name;
    }
}

// The General page's text area scrolls by keys once it holds the focus, whether the
// focus is on its scroll view (Tab) or on the read-only text itself (a click).
TEST_F(KeyboardAccessTest, TextAreaScrollsByKeys) {
    Press("He"); // helium's description is longer than the area
    BScrollView* scroll = FocusDescriptionArea();
    ASSERT_NE(scroll, nullptr);
    float maximum = 0;
    ASSERT_EQ(ScrollValue(scroll, &maximum), 0);
    ASSERT_GT(maximum, 0);
    float line = 0, page = 0;
    WithWindow([&](WindowPTEC*) { scroll->ScrollBar(B_VERTICAL)->GetSteps(&line, &page); });

    Key("Down");
    EXPECT_EQ(ScrollValue(scroll), line);
    Key("Up");
    EXPECT_EQ(ScrollValue(scroll), 0);
    Key("PageDown");
    EXPECT_EQ(ScrollValue(scroll), std::min(page, maximum));
    Key("Ctrl+End");
    EXPECT_EQ(ScrollValue(scroll), maximum);
    Key("PageDown"); // the end stays the end
    EXPECT_EQ(ScrollValue(scroll), maximum);
    Key("Ctrl+Home");
    EXPECT_EQ(ScrollValue(scroll), 0);
    Key("End");
    EXPECT_EQ(ScrollValue(scroll), maximum);
    Key("Home");
    EXPECT_EQ(ScrollValue(scroll), 0);
    // The focus stayed on the area all along.
    WithWindow([&](WindowPTEC* window) { EXPECT_EQ(window->CurrentFocus(), scroll); });

    ClickOn([scroll](WindowPTEC*) { return scroll->Target(); });
    Key("End");
    EXPECT_EQ(ScrollValue(scroll), maximum);
    Key("PageUp");
    EXPECT_EQ(ScrollValue(scroll), std::max(0.0f, maximum - page));
}

} // namespace
