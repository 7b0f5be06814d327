#include "tests/text/TextGolden.h"
#include "tests/text/TextHarness.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/display/Display.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <string>

namespace {

constexpr uint32 kCommit = FourCC("bx00");
constexpr uint32 kModified = FourCC("tmod");
const std::string kNiHao = "\xe4\xbd\xa0\xe5\xa5\xbd"; // 你好

// The rows in which two pictures of the same size differ, and the columns they span.
struct Difference {
    int rows = 0;
    int firstRow = -1;
    int left = -1, right = -1;
};

Difference Compare(const Canvas& a, const Canvas& b) {
    Difference d;
    for (int y = 0; y < a.Height(); ++y) {
        bool row = false;
        for (int x = 0; x < a.Width(); ++x) {
            rgb_color p = a.PixelAt(x, y), q = b.PixelAt(x, y);
            if (p.red == q.red && p.green == q.green && p.blue == q.blue)
                continue;
            row = true;
            d.left = d.left < 0 ? x : std::min(d.left, x);
            d.right = std::max(d.right, x);
        }
        if (row && d.rows++ == 0)
            d.firstRow = y;
    }
    return d;
}

// A one-line field with a text, a multi-line area and a button, as an input method sees
// them: the field and the area take typed text, the button does not.
class TextInputTest : public TextHarness {
protected:
    void SetUp() override {
        TextHarness::SetUp();
        Open([this](BWindow* w) {
            field = new BTextControl(BRect(10, 10, 200, 29), "tc", "name:", "He",
                                     new BMessage(kCommit));
            field->SetDivider(50);
            field->SetModificationMessage(new BMessage(kModified));
            area = new BTextView(BRect(10, 40, 209, 139), "area", BRect(2, 2, 197, 97),
                                 B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
            button =
                new BButton(BRect(10, 150, 90, 170), "b", "Button", new BMessage(FourCC("bttn")));
            w->AddChild(field);
            w->AddChild(area);
            w->AddChild(button);
        });
    }
    std::string FieldText() {
        std::string text;
        Locked([&] { text = field->Text(); });
        return text;
    }
    void FocusField() { ClickIn(field, BPoint(180, 10)); } // the caret goes after "He"
    DisplayTextInput Asked() { return driver->Screen().TextInput(driver->NativeId(window)); }
    Canvas Entry() { return Pixels(InWindow(field->TextView())); }

    BTextControl* field = nullptr;
    BTextView* area = nullptr;
    BButton* button = nullptr;
};

TEST_F(TextInputTest, ComposedTextShowsUnderlinedAtTheCaretAndIsNoPartOfTheText) {
    FocusField();
    driver->Compose("ni", 2);
    Idle();
    EXPECT_EQ(FieldText(), "He");
    EXPECT_EQ(window->CountOf(kModified), 0u) << "composing is no change of the text";
    const Canvas composing = Entry();
    EXPECT_TRUE(MatchesTextGolden(composing, "textcontrol-composing"));

    // The same letters typed look the same, caret and all, except for one underline row
    // under them.
    driver->Compose("");
    Idle();
    Type("ni");
    Idle();
    EXPECT_EQ(FieldText(), "Heni");
    const Difference d = Compare(composing, Entry());
    EXPECT_EQ(d.rows, 1);
    Locked([&] {
        BTextView* entry = field->TextView();
        BPoint n = entry->PointAt(2), end = entry->PointAt(4);
        EXPECT_NEAR(d.left, n.x, 1.5);
        EXPECT_NEAR(d.right + 1, end.x, 1.5);
    });
}

TEST_F(TextInputTest, CommitInsertsAsTypingDoes) {
    FocusField();
    driver->Compose("ni", 1);
    driver->Commit(kNiHao);
    Idle();
    EXPECT_EQ(FieldText(), "He" + kNiHao);
    EXPECT_EQ(window->CountOf(kModified), 1u);
    // A commit with no composing before it replaces the selection and keeps to the
    // field's limit, cut before the character that does not fit.
    Locked([&] {
        field->TextView()->SetMaxBytes(8);
        field->TextView()->Select(0, 2);
    });
    driver->Commit("Li" + kNiHao + "!"); // 9 bytes
    Idle();
    EXPECT_EQ(FieldText(), "Li" + kNiHao);
    EXPECT_EQ(window->CountOf(kModified), 3u) << "the selection removed, the text inserted";
    Key("Ctrl+Z"); // one step, as typed text is
    Idle();
    EXPECT_EQ(FieldText(), "He" + kNiHao);
}

TEST_F(TextInputTest, ComposingEndsWithoutInsertingWhenDroppedOrLeft) {
    struct Case {
        const char* name;
        std::function<void()> end;
        const char* afterwards; // typed once composing has ended
        const char* text;       // the field's text then
    };
    const Case cases[] = {
        {"the input method drops it", [this] { driver->Compose(""); }, "x", "Hex"},
        {"the focus leaves", [this] { Key("Tab"); }, nullptr, "He"},
        {"a click", [this] { ClickIn(field->TextView(), BPoint(1, 5)); }, "x", "xHe"},
        {"a key let through", [this] { Key("Left"); }, "x", "Hxe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Locked([&] {
            button->MakeFocus(true);
            field->SetText("He");
        });
        Idle();
        const Canvas unfocused = Entry();
        FocusField();
        driver->Compose(kNiHao, 3);
        Idle();
        c.end();
        Idle();
        EXPECT_EQ(FieldText(), "He");
        if (c.afterwards == nullptr) {
            EXPECT_EQ(Compare(unfocused, Entry()).rows, 0) << "nothing composed is left on screen";
        } else {
            Type(c.afterwards);
            Idle();
        }
        EXPECT_EQ(FieldText(), c.text);
        // A commit after the focus left goes to the view that has it now, not the field.
        driver->Commit("");
        Idle();
    }
    EXPECT_EQ(window->CountOf(kModified), 3u) << "only the typing changed the text";
}

TEST_F(TextInputTest, DisplayHearsWhereTheCaretOfAFocusTextViewIs) {
    EXPECT_FALSE(Asked().enabled) << "nothing takes text before a text view has the focus";
    FocusField();
    const DisplayTextInput first = Asked();
    ASSERT_TRUE(first.enabled);
    const BRect entry = InWindow(field->TextView());
    EXPECT_TRUE(entry.Contains(first.caret)) << "in window coordinates";
    Type("Li");
    Idle();
    EXPECT_GT(Asked().caret.left, first.caret.left);
    EXPECT_EQ(Asked().caret.top, first.caret.top);

    // Composing: the caret the input method is told of is the composing caret.
    const BRect typed = Asked().caret;
    driver->Compose("abc", 0);
    Idle();
    EXPECT_EQ(Asked().caret.left, typed.left);
    driver->Compose("abc", 3);
    Idle();
    EXPECT_GT(Asked().caret.left, typed.left);
    driver->Compose("");

    // A multi-line area: a new line moves the caret down.
    ClickIn(area, BPoint(50, 50));
    const DisplayTextInput inArea = Asked();
    EXPECT_TRUE(inArea.enabled);
    EXPECT_TRUE(InWindow(area).Contains(inArea.caret));
    EXPECT_NE(inArea.field, first.field) << "another view is another field";
    Key("Enter");
    Idle();
    EXPECT_GT(Asked().caret.top, inArea.caret.top);
    EXPECT_EQ(Asked().field, inArea.field) << "a moved caret stays in its field";

    // Neither a button nor a text view that cannot be edited takes typed text.
    Locked([&] { button->MakeFocus(true); });
    Idle();
    EXPECT_FALSE(Asked().enabled);
    Locked([&] {
        area->MakeEditable(false);
        area->MakeFocus(true);
    });
    Idle();
    EXPECT_FALSE(Asked().enabled);
}

} // namespace
