#include "tests/text/TextHarness.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BScrollBar.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTabView.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/render/LookTable.h"
#include "toolkit/support/InterfaceDefs.h"
#include "toolkit/text/TextFlow.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kSup3 = "\xc2\xb3";         // ³
const std::string kEuro = "\xe2\x82\xac";     // €
const std::string kClef = "\xf0\x9d\x84\x9e"; // 𝄞
const std::string kFffd = "\xef\xbf\xbd";

// One editable multi-line text view in the window.
class TextViewTest : public TextHarness {
protected:
    void SetUp() override {
        TextHarness::SetUp();
        Open([this](BWindow* w) {
            view = new BTextView(BRect(10, 10, 209, 109), "View", BRect(2, 2, 197, 97),
                                 B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE);
            w->AddChild(view);
        });
    }
    std::string Text() {
        std::string text;
        Locked([&] { text = view->Text(); });
        return text;
    }
    std::string Selected() { return SelectedIn(view); }
    void SetText(const std::string& text) {
        Locked([&] { view->SetText(text.c_str()); });
        Idle();
    }
    void Focus() { ClickIn(view, BPoint(150, 80)); }

    BTextView* view = nullptr;
};

TEST_F(TextViewTest, TypingInsertsAtTheCaretAndReplacesTheSelection) {
    Focus();
    Type("a" + kSup3 + kEuro);
    Idle();
    EXPECT_EQ(Text(), "a" + kSup3 + kEuro);
    Key("Shift+Left");
    Key("Shift+Left");
    Idle();
    EXPECT_EQ(Selected(), kSup3 + kEuro);
    Type("x");
    Key("Enter");
    Key("Tab");
    Type("y z");
    Idle();
    EXPECT_EQ(Text(), "ax\n\ty z") << "Enter and Tab type a line feed and a tab";
    Locked([&] { EXPECT_EQ(view->CountLines(), 2); });
}

TEST_F(TextViewTest, BackspaceAndDeleteRemoveWholeMultiByteCharacters) {
    SetText("g/cm" + kSup3 + kEuro + kClef);
    Focus(); // the caret goes to the end of the text, below its only line
    Key("BackSpace");
    Idle();
    EXPECT_EQ(Text(), "g/cm" + kSup3 + kEuro);
    Key("Left");
    Key("Left");
    Key("Delete");
    Idle();
    EXPECT_EQ(Text(), "g/cm" + kEuro);
    Key("BackSpace");
    Key("Home");
    Key("Delete");
    Key("End");
    Key("Delete"); // at the end: nothing
    Idle();
    EXPECT_EQ(Text(), "/c" + kEuro);
}

TEST_F(TextViewTest, ShiftArrowSelectionCopyAndPasteRoundTrip) {
    SetText("hello w" + kEuro + "rld");
    Focus();
    for (int i = 0; i < 5; ++i)
        Key("Shift+Left");
    Key("Ctrl+C");
    Idle();
    EXPECT_EQ(Clipboard(), "w" + kEuro + "rld");
    Key("Home");
    Key("Ctrl+V");
    Idle();
    EXPECT_EQ(Text(), "w" + kEuro + "rldhello w" + kEuro + "rld");
    Key("Shift+End");
    Key("Ctrl+X");
    Idle();
    EXPECT_EQ(Clipboard(), "hello w" + kEuro + "rld");
    EXPECT_EQ(Text(), "w" + kEuro + "rld");
    Key("Ctrl+A");
    Type("new");
    Idle();
    EXPECT_EQ(Text(), "new") << "select all, then typing replaces everything";
}

// Shortcuts go by the key's Latin letter, not by the text it types: on a Russian layout
// Ctrl plus the keys of Ф, С, Ч and М select, copy, cut and paste; a layout's own Latin
// letter wins over the US one (the key typing "a" on a French keyboard selects all).
TEST_F(TextViewTest, ShortcutsFollowTheKeysLatinLetterOnEveryLayout) {
    const uint32 ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
    HeadlessDisplay& screen = driver->Screen();
    SetText("hello");
    Focus();
    screen.PressKey("\xd1\x84", ctrl, 'a'); // Ф
    screen.PressKey("\xd1\x81", ctrl, 'c'); // С
    Idle();
    EXPECT_EQ(Clipboard(), "hello");
    EXPECT_EQ(Text(), "hello") << "a shortcut types nothing";
    screen.PressKey("\xd1\x87", ctrl, 'x'); // Ч
    Idle();
    EXPECT_EQ(Text(), "");
    screen.PressKey("\xd0\xbc", ctrl, 'v'); // М
    screen.PressKey("\xd0\xbc", ctrl, 'v');
    Idle();
    EXPECT_EQ(Text(), "hellohello");
    screen.PressKey("a", ctrl, 'a');
    Type("x");
    Idle();
    EXPECT_EQ(Text(), "x");
    screen.PressKey("\xd1\x84", ctrl, 0); // a key without a Latin letter: no shortcut
    Idle();
    EXPECT_EQ(Text(), "x");
}

// Every editing shortcut works from the key that carries its Latin letter on a layout
// of another script, Shift with Z included, and types nothing there.
TEST_F(TextViewTest, EveryEditingShortcutWorksFromANonLatinLayout) {
    const uint32 ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
    HeadlessDisplay& screen = driver->Screen();
    struct Layout {
        const char* name;
        // What the keys of A, C, X, V, Z and Y type there.
        const char *a, *c, *x, *v, *z, *shiftZ, *y;
    };
    const Layout layouts[] = {
        {"Russian", "\xd1\x84", "\xd1\x81", "\xd1\x87", "\xd0\xbc", "\xd1\x8f", "\xd0\xaf",
         "\xd0\xbd"},
        {"Greek", "\xce\xb1", "\xcf\x88", "\xcf\x87", "\xcf\x89", "\xce\xb6", "\xce\x96",
         "\xcf\x85"},
    };
    for (const Layout& l : layouts) {
        SetText("one two");
        Focus();
        Type(" three");
        screen.PressKey(l.a, ctrl, 'a');
        screen.PressKey(l.c, ctrl, 'c');
        Idle();
        EXPECT_EQ(Clipboard(), "one two three") << l.name << ": select all, copy";
        screen.PressKey(l.x, ctrl, 'x');
        Idle();
        EXPECT_EQ(Text(), "") << l.name << ": cut";
        screen.PressKey(l.v, ctrl, 'v');
        Idle();
        EXPECT_EQ(Text(), "one two three") << l.name << ": paste";
        screen.PressKey(l.z, ctrl, 'z');
        Idle();
        EXPECT_EQ(Text(), "") << l.name << ": undo takes the paste back";
        screen.PressKey(l.shiftZ, ctrl | B_SHIFT_KEY, 'z');
        Idle();
        EXPECT_EQ(Text(), "one two three") << l.name << ": Shift with Z redoes";
        screen.PressKey(l.z, ctrl, 'z');
        screen.PressKey(l.y, ctrl, 'y');
        Idle();
        EXPECT_EQ(Text(), "one two three") << l.name << ": Y redoes";
    }
}

// Ctrl+Z takes back a typed word at a time, Ctrl+Shift+Z and Ctrl+Y make it again, by
// the key's Latin letter on any layout; a paste arrives through the clipboard's answer
// and is a step of its own; a text set from outside has no history to take back.
TEST_F(TextViewTest, UndoAndRedoKeysTakeBackAndRepeatTheUsersSteps) {
    const uint32 ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
    HeadlessDisplay& screen = driver->Screen();
    Focus();
    Type("hello big world");
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(Text(), "hello big ");
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(Text(), "hello ");
    Key("Ctrl+Shift+Z");
    Idle();
    EXPECT_EQ(Text(), "hello big ");
    Key("Ctrl+Y");
    Idle();
    EXPECT_EQ(Text(), "hello big world");
    Key("Shift+Left");
    Key("Shift+Left");
    SetClipboard(kEuro + kEuro);
    Key("Ctrl+V");
    Idle();
    EXPECT_EQ(Text(), "hello big wor" + kEuro + kEuro);
    screen.PressKey("Ñ", ctrl, 'z'); // the key of Z on a Russian layout
    Idle();
    EXPECT_EQ(Text(), "hello big world");
    EXPECT_EQ(Selected(), "ld") << "the selection the paste replaced comes back";
    Key("BackSpace");
    Key("Ctrl+Y"); // a new edit: nothing to redo
    Idle();
    EXPECT_EQ(Text(), "hello big wor");

    SetText("from outside");
    Focus();
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(Text(), "from outside");
    SetClipboard("");
    Key("Ctrl+V"); // no text to paste: the clipboard answers nothing
    Idle();
    EXPECT_EQ(Text(), "from outside");
}

// A paste longer than what is measured after it in the background: the window is idle
// again with most of it estimated, keys act at its end, and undo and redo take it back
// and bring it again whole.
TEST_F(TextViewTest, LongPasteLeavesTheWindowIdleAndUndoesWhole) {
    std::string pasted;
    while (pasted.size() < (2u << 20))
        pasted +=
            "Helium " + kEuro + " lightest g/cm" + kSup3 + (pasted.size() % 4000 < 30 ? "\n" : " ");
    SetText("");
    Focus();
    SetClipboard(pasted);
    Key("Ctrl+V");
    Idle();
    Type("x");
    Idle();
    EXPECT_EQ(Text().size(), pasted.size() + 1);
    EXPECT_EQ(Text().back(), 'x');
    Key("Ctrl+Z");
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(Text(), "");
    Key("Ctrl+Shift+Z");
    Idle();
    EXPECT_EQ(Text() == pasted, true) << "the paste comes back whole";
    Key("Ctrl+Z");
    Idle();
    EXPECT_EQ(Text(), "");
}

TEST_F(TextViewTest, ClipboardMessagesActLikeTheirKeys) {
    SetText("abc");
    Locked([&] { view->Select(1, 3); });
    window->PostMessage(B_COPY, view);
    Idle();
    EXPECT_EQ(Clipboard(), "bc");
    window->PostMessage(B_SELECT_ALL, view);
    Idle();
    EXPECT_EQ(Selected(), "abc");
    SetClipboard("x\xffy");
    window->PostMessage(B_PASTE, view);
    Idle();
    EXPECT_EQ(Text(), "x" + kFffd + "y") << "pasted bytes that are not UTF-8 are replaced";
    Locked([&] { view->SelectAll(); });
    window->PostMessage(B_CUT, view);
    Idle();
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Clipboard(), "x" + kFffd + "y");
}

TEST_F(TextViewTest, ReadOnlyViewRefusesTypingAndPasteButShowsTextAndCopies) {
    Locked([&] { view->MakeEditable(false); });
    Canvas blank = Pixels(InWindow(view));
    SetText("read only");
    Canvas shown = Pixels(InWindow(view));
    int changed = 0;
    for (int y = 0; y < blank.Height(); ++y)
        for (int x = 0; x < blank.Width(); ++x)
            changed += blank.PixelAt(x, y) != shown.PixelAt(x, y);
    EXPECT_GT(changed, 20) << "SetText draws the text";

    Focus();
    Locked([&] { EXPECT_TRUE(view->IsFocus()) << "selectable, so a click focuses it"; });
    Type("typed");
    Key("BackSpace");
    SetClipboard("pasted");
    Key("Ctrl+V");
    Key("Ctrl+X");
    Idle();
    EXPECT_EQ(Text(), "read only");
    Key("Ctrl+A");
    Key("Ctrl+C");
    Idle();
    EXPECT_EQ(Clipboard(), "read only");
    Key("Ctrl+X");
    Idle();
    EXPECT_EQ(Text(), "read only") << "a cut of the selection takes nothing away";

    Locked([&] { view->MakeSelectable(false); });
    SetClipboard("before");
    Key("Ctrl+A");
    Key("Ctrl+C");
    Idle();
    EXPECT_EQ(Clipboard(), "before") << "nothing to copy without a selection";
}

TEST_F(TextViewTest, MouseDragSelectsAndShiftClickExtends) {
    SetText("drag across this line");
    BPoint start, end;
    Locked([&] {
        start = view->PointAt(5);
        end = view->PointAt(11);
    });
    float h = 0;
    Locked([&] { view->PointAt(0, &h); });
    start.y += h / 2;
    end.y += h / 2;
    driver->MovePointer(view, start);
    driver->Press();
    driver->MovePointer(view, BPoint((start.x + end.x) / 2, start.y));
    driver->MovePointer(view, end);
    driver->Release();
    Idle();
    EXPECT_EQ(Selected(), "across");
    Locked([&] { EXPECT_TRUE(view->IsFocus()); });
    driver->SetModifiers(B_SHIFT_KEY);
    BPoint further;
    Locked([&] { further = view->PointAt(16); });
    further.y += h / 2;
    driver->Click(view, further);
    driver->SetModifiers(0);
    Idle();
    EXPECT_EQ(Selected(), "across this");
}

// A double click selects the word under the pointer and a triple click its line, as
// Ctrl+C then shows, up to the very first and the very last character of the text and
// from the blank right of a line's end.
TEST_F(TextViewTest, DoubleAndTripleClicksSelectWholeWordsAndLinesToTheTextsEdges) {
    const std::string text = "Hydrogen-1 leads\nthe table_of Helium";
    SetText(text);
    // The presses of one case must count as one click series however slow the machine.
    driver->Screen().SetDoubleClickTime(10'000'000);
    const int32 last = int32(text.size()) - 1;
    struct Case {
        const char* what;
        int32 offset; // the character clicked, or -1 for right of the first line's end
        int clicks;
        std::string selected;
    };
    const Case cases[] = {
        {"first word, at its first letter: a hyphen ends it", 0, 2, "Hydrogen"},
        {"a word with an underscore in it", int32(text.find("table")), 2, "table_of"},
        {"last word, at its last letter", last, 2, "Helium"},
        {"first line", 0, 3, "Hydrogen-1 leads"},
        {"last line, at its last letter", last, 3, "the table_of Helium"},
        {"first line, right of its end", -1, 3, "Hydrogen-1 leads"},
    };
    for (const Case& c : cases) {
        BPoint at;
        float h = 0;
        Locked([&] {
            at = c.offset >= 0 ? view->PointAt(c.offset, &h) + BPoint(1, 0)
                               : BPoint(190, view->PointAt(0, &h).y);
        });
        at.y += h / 2;
        // A click far from the text ends the series before.
        driver->Click(view, BPoint(190, 95));
        for (int i = 0; i < c.clicks; i++)
            driver->Click(view, at);
        Key("Ctrl+C");
        Idle();
        EXPECT_EQ(Clipboard(), c.selected) << c.what;
        EXPECT_EQ(Text(), text) << c.what;
    }
}

TEST_F(TextViewTest, UpAndDownKeepTheColumn) {
    SetText("abcdef one\nx\nabcdef two");
    Focus();
    Key("Ctrl+A");
    Key("Left"); // collapses to the start
    for (int i = 0; i < 6; ++i)
        Key("Right");
    Key("Down");
    Key("Down");
    Idle();
    int32 s = 0, e = 0;
    Locked([&] { view->GetSelection(&s, &e); });
    EXPECT_EQ(s, 13 + 6) << "the column of the first line, through a shorter line";
    Key("Shift+Up");
    Idle();
    EXPECT_EQ(Selected(), "\nabcdef");
}

// Up on the first line goes to the very start of the text and Down on the last to its
// very end, as Shift then Ctrl+C shows.
TEST_F(TextViewTest, UpOnTheFirstLineAndDownOnTheLastReachTheTextsEnds) {
    SetText("first line\nlast line");
    Focus();
    struct Case {
        std::vector<std::string> keys; // from the end of the text
        std::string selected;
    };
    const Case cases[] = {
        {{"Up", "Home", "Right", "Shift+Up"}, "f"},
        {{"Home", "Right", "Shift+Down"}, "ast line"},
    };
    for (const Case& c : cases) {
        Key("Ctrl+A");
        Key("Right"); // the end of the text
        for (const std::string& key : c.keys)
            Key(key);
        Key("Ctrl+C");
        Idle();
        EXPECT_EQ(Clipboard(), c.selected) << c.keys.back();
    }
}

// On a line the view wrapped, End stops before the blank it wrapped at, so what is
// typed then ends that line; Home goes back to the line's start, not the paragraph's.
TEST_F(TextViewTest, EndOnAWrappedLineStopsBeforeTheBlankItWrappedAt) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += i == 0 ? "word" : " word";
    SetText(text);
    int32 lines = 0;
    Locked([&] { lines = view->CountLines(); });
    ASSERT_GT(lines, 2) << "the text should wrap";
    Focus();
    Key("Ctrl+A");
    Key("Left"); // the start of the text
    Key("Down"); // the second line, which starts after the first blank it wrapped at
    Key("End");
    Type("X");
    Key("Home");
    Type("Y");
    Idle();
    const std::string now = Text();
    const size_t x = now.find('X'), y = now.find('Y');
    ASSERT_NE(x, std::string::npos);
    ASSERT_NE(y, std::string::npos);
    EXPECT_EQ(now.substr(x - 4, 6), "wordX ") << now;
    EXPECT_EQ(now.substr(y - 1, 6), " Yword") << now;
    EXPECT_GT(y, size_t(4)) << "Home stays on the wrapped line: " << now;
}

// A selection that takes in a line's end shows it as a highlight from the line's last
// character to the right edge of the text; a line whose end it leaves out shows none.
TEST_F(TextViewTest, SelectedLineEndIsHighlightedToTheRightEdge) {
    SetText("ab\ncd\nef");
    Focus();
    Locked([&] { view->Select(1, 5); }); // "b\ncd": the first line feed, not the second
    Idle();
    BRect text;
    float h = 0;
    BPoint second;
    Locked([&] {
        text = view->TextRect();
        view->PointAt(0, &h);
        second = view->PointAt(3);
    });
    const BRect shown = InWindow(view);
    const rgb_color selection = LookTable::Classic().selection;
    // Near the right edge of the text, halfway down the first and the second line.
    const Canvas picture = Pixels();
    const int x = int(shown.left + text.right) - 2;
    EXPECT_EQ(picture.PixelAt(x, int(shown.top + h / 2)), selection)
        << "the first line's end is selected";
    EXPECT_NE(picture.PixelAt(x, int(shown.top + second.y + h / 2)), selection)
        << "the second line's end is not";
}

TEST_F(TextViewTest, InvalidUtf8AndNulInSetTextAreMadeSafe) {
    Locked([&] {
        view->SetText("ok\xc3(\xe2\x82", 6);
        EXPECT_EQ(std::string(view->Text()), "ok" + kFffd + "(" + kFffd);
        view->SetText(std::string("ab\0cd", 5).c_str(), 5);
        EXPECT_EQ(std::string(view->Text()), "ab" + kFffd + "cd") << "a NUL cuts nothing";
        EXPECT_EQ(view->TextLength(), 7);
        int32 s = -1, e = -1;
        view->GetSelection(&s, &e);
        EXPECT_EQ(s, 7) << "the caret goes to the end";
        EXPECT_EQ(e, 7);
    });
}

// What the clipboard holds arrives whole: a NUL or a control character no line can show
// becomes U+FFFD where it stood, and nothing after it is lost.
TEST_F(TextViewTest, PastedNulAndControlCharactersCutNothing) {
    struct Case {
        std::string clipboard;
        std::string pasted;
    } cases[] = {
        {std::string("ab\0cd", 5), "ab" + kFffd + "cd"},
        {std::string("\0\0x\0", 4), kFffd + kFffd + "x" + kFffd},
        {"one\r\ntwo\x1b[1m\x7f", "one\ntwo" + kFffd + "[1m" + kFffd},
        {"tab\there\n", "tab\there\n"},
    };
    for (const Case& c : cases) {
        SetText("<>");
        Focus();
        Locked([&] { view->Select(1, 1); });
        SetClipboard(c.clipboard);
        Key("Ctrl+V");
        Idle();
        EXPECT_EQ(Text(), "<" + c.pasted + ">");
        int32 s = 0, e = 0;
        Locked([&] { view->GetSelection(&s, &e); });
        EXPECT_EQ(s, int32(1 + c.pasted.size())) << "the caret after all that was pasted";
    }
}

// The hint's pop-up: a one-line view that is as wide as its text plus its insets.
TEST(TextViewDetached, ResizableViewFollowsItsTextAndResizesItsContainer) {
    BView container(BRect(0, 0, 80, 50), "container", B_FOLLOW_NONE, 0);
    auto* view = new BTextView(BRect(0, 0, 70, 40), "", BRect(3, 3, 67, 37), B_FOLLOW_ALL_SIDES,
                               B_WILL_DRAW);
    container.AddChild(view);
    view->MakeResizable(true, &container);
    view->MakeEditable(false);
    view->MakeSelectable(false);
    for (const char* text : {"Hydrogen: the lightest element of all", "He", ""}) {
        view->SetText(text);
        float width = std::ceil(view->StringWidth(text));
        EXPECT_EQ(view->Bounds().Width(), width + 6) << text;
        EXPECT_EQ(view->TextRect().left, 3);
        EXPECT_EQ(view->TextRect().Width(), width) << "no wrapping: one line";
        EXPECT_EQ(view->CountLines(), 1);
        EXPECT_EQ(container.Bounds().Width(), width + 16) << "the container keeps its margin";
    }
}

TEST(TextViewDetached, EditsAndGeometryWorkBeforeAttaching) {
    BTextView view(BRect(0, 0, 99, 49), "View", BRect(0, 0, 99, 49), B_FOLLOW_NONE, B_WILL_DRAW);
    view.SetText("one two three four five six seven eight nine ten");
    EXPECT_GT(view.CountLines(), 1) << "wrapped to the text rectangle's width";
    view.SetWordWrap(false);
    EXPECT_EQ(view.CountLines(), 1);
    view.Insert(0, "zero\n", 5);
    EXPECT_EQ(view.CountLines(), 2);
    view.Select(0, 4);
    view.Delete();
    EXPECT_EQ(std::string(view.Text()).substr(0, 4), "\none");
    EXPECT_EQ(view.OffsetAt(view.PointAt(5)), 5);
    EXPECT_EQ(view.LineHeight(), 13) << "the interface font: ascent 10, descent 3";
}

// A text area in a scroll view, as the data pages have them.
class ScrolledTextTest : public TextHarness {
protected:
    void SetUp() override {
        TextHarness::SetUp();
        Open([this](BWindow* w) {
            view = new BTextView(BRect(10, 10, 209, 89), "View", BRect(0, 0, 199, 79),
                                 B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
            scroll = new BScrollView("View", view, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW, false,
                                     true, B_FANCY_BORDER);
            w->AddChild(scroll);
        });
    }
    // Lines "line 0", "line 1"... with no line feed after the last; with `marks`, of
    // different lengths, so that a shift by any number of rows shows.
    static std::string NumberedLines(int count, bool marks = false) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text.append(i > 0 ? "\nline " : "line ");
            text.append(std::to_string(i));
            if (marks)
                text.append(size_t(i % 7), '#');
        }
        return text;
    }

    BTextView* view = nullptr;
    BScrollView* scroll = nullptr;
};

TEST_F(ScrolledTextTest, CaretStaysVisibleAndTheScrollBarFollows) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + "\n";
    Locked([&] { view->SetText(text.c_str()); });
    Idle();
    float max = 0, top = -1;
    Locked([&] {
        EXPECT_EQ(view->Bounds().top, 0) << "a new text shows its beginning";
        float min = 0;
        scroll->ScrollBar(B_VERTICAL)->GetRange(&min, &max);
        EXPECT_GT(max, 400);
        EXPECT_LT(scroll->ScrollBar(B_VERTICAL)->Proportion(), 0.2f);
    });
    ClickIn(view, BPoint(50, 5));
    Type("X"); // the caret is on the first line
    for (int i = 0; i < 30; ++i)
        Key("Down");
    Idle();
    Locked([&] {
        BRect bounds = view->Bounds();
        float h = 0;
        int32 s = 0, e = 0;
        view->GetSelection(&s, &e);
        BPoint caret = view->PointAt(s, &h);
        EXPECT_GT(bounds.top, 0);
        EXPECT_GE(caret.y, bounds.top);
        EXPECT_LE(caret.y + h - 1, bounds.bottom);
        top = bounds.top;
        EXPECT_EQ(scroll->ScrollBar(B_VERTICAL)->Value(), top);
    });
    // Moving the bar scrolls the view.
    Locked([&] { scroll->ScrollBar(B_VERTICAL)->SetValue(13); });
    Idle();
    Locked([&] { EXPECT_EQ(view->Bounds().top, 13); });
    for (int i = 0; i < 7; ++i)
        Key("PageUp");
    Idle();
    Locked([&] {
        EXPECT_EQ(view->Bounds().top, 0);
        EXPECT_EQ(scroll->ScrollBar(B_VERTICAL)->Value(), 0);
    });
}

// A notch of the wheel over the text scrolls three lines; a touchpad's or a fine wheel's
// fraction of a notch scrolls that fraction of those pixels.
TEST_F(ScrolledTextTest, WheelFractionsScrollTheTextByPixels) {
    Locked([&] { view->SetText(NumberedLines(60).c_str()); });
    Idle();
    float line = 0;
    Locked([&] { line = view->LineHeight(); });
    ASSERT_GT(line, 0);
    const auto top = [&] {
        float t = -1;
        Locked([&] { t = view->Bounds().top; });
        return t;
    };
    driver->MovePointer(view, BPoint(50, 40));
    driver->Wheel(0, 1);
    Idle();
    EXPECT_EQ(top(), 3 * line) << "a notch";
    for (int i = 0; i < 12; ++i)
        driver->Wheel(0, 0.125f);
    Idle();
    EXPECT_EQ(top(), std::round(3 * line + 12 * 0.125f * 3 * line)) << "twelve eighths of one";
    driver->Wheel(0, -1.0f / (3 * line)); // one pixel
    Idle();
    EXPECT_EQ(top(), std::round(3 * line + 1.5f * 3 * line) - 1);
}

// An arrow of the scroll bar moves the text by one line and the track by a page, which
// keeps the last line of the page before in view at the top; at the end of the range the
// last line shows whole. Read off the screen: rows of the view before a step against the
// rows after it.
TEST_F(ScrolledTextTest, ArrowStepsALineAndTheTrackAPageKeepingALineInView) {
    const std::string text = NumberedLines(40, true);
    Locked([&] { view->SetText(text.c_str()); });
    Idle();
    BScrollBar* bar = nullptr;
    BPoint arrow, track;
    int line = 0;
    Locked([&] {
        bar = scroll->ScrollBar(B_VERTICAL);
        const BRect down = bar->ArrowFrame(false);
        arrow = BPoint(6, (down.top + down.bottom) / 2);
        track = BPoint(6, down.top - 3); // below the thumb, at the start of the text
        line = int(view->LineHeight(0));
    });
    ASSERT_GT(line, 0);
    const BRect shown = InWindow(view);
    const int height = int(shown.Height()) + 1;
    ASSERT_GT(height, 3 * line);
    // How many pixels of `count` rows differ between `a` from row `aTop` and `b` from `bTop`.
    auto differing = [](const Canvas& a, int aTop, const Canvas& b, int bTop, int count) {
        int n = 0;
        for (int y = 0; y < count; ++y)
            for (int x = 0; x < a.Width(); ++x)
                n += a.PixelAt(x, aTop + y) != b.PixelAt(x, bTop + y);
        return n;
    };

    const Canvas start = Pixels(shown);
    driver->Click(bar, arrow);
    Idle();
    const Canvas stepped = Pixels(shown);
    EXPECT_EQ(differing(start, line, stepped, 0, height - line), 0)
        << "one arrow click moves the text up by exactly one line";
    EXPECT_NE(differing(start, 0, stepped, 0, height), 0);

    driver->Click(bar, track);
    Idle();
    const Canvas paged = Pixels(shown);
    EXPECT_EQ(differing(stepped, height - line, paged, 0, line), 0)
        << "the bottom line of the page before is the top line after a page";
    EXPECT_NE(differing(stepped, line, paged, 0, line), 0) << "the page moved more than a line";

    // The track above the thumb pages back the same way.
    BPoint above;
    Locked([&] {
        const BRect thumb = bar->ThumbFrame(), up = bar->ArrowFrame(true);
        ASSERT_GT(thumb.top - 1, up.bottom + 1) << "no track above the thumb";
        above = BPoint(6, (thumb.top + up.bottom) / 2);
    });
    driver->Click(bar, above);
    Idle();
    const Canvas back = Pixels(shown);
    EXPECT_EQ(differing(paged, 0, back, height - line, line), 0)
        << "the top line of the page before is the bottom line after a page back";
    EXPECT_EQ(differing(back, 0, stepped, 0, height), 0) << "back where the page started";

    // To the end: the last line whole at the bottom of the view.
    float value = -1;
    for (int i = 0; i < 80; ++i) {
        driver->Click(bar, arrow);
        Idle();
        float now = 0;
        Locked([&] { now = bar->Value(); });
        if (now == value)
            break;
        value = now;
    }
    Locked([&] {
        float h = 0;
        const BPoint last = view->PointAt(int32(text.rfind('\n')) + 1, &h);
        const BRect bounds = view->Bounds();
        EXPECT_GE(last.y, bounds.top);
        EXPECT_LE(last.y + h - 1, bounds.bottom) << "the last line shows whole";
    });
}

// Page Down moves the caret a page on, and the last line that showed whole before each
// press still shows whole after it, so that reading goes on from where it stood.
TEST_F(ScrolledTextTest, PageDownKeepsTheLastWholeLineOfThePageInView) {
    const std::string text = NumberedLines(40);
    Locked([&] { view->SetText(text.c_str()); });
    Idle();
    ClickIn(view, BPoint(1, 3)); // the caret at the start of the first line
    for (int press = 0; press < 3; ++press) {
        BRect before;
        int32 lastWhole = -1, caretLine = -1;
        float line = 0;
        Locked([&] {
            before = view->Bounds();
            line = view->LineHeight(0);
            caretLine = view->CurrentLine();
            for (int32 i = 0; i < view->CountLines(); ++i) {
                const float top = view->TextRect().top + view->TextHeight(0, i) - line;
                if (top >= before.top && top + line - 1 <= before.bottom)
                    lastWhole = i;
            }
        });
        ASSERT_GE(lastWhole, 0);
        Key("PageDown");
        Idle();
        Locked([&] {
            const BRect after = view->Bounds();
            const float top = view->TextRect().top + view->TextHeight(0, lastWhole) - line;
            EXPECT_GE(top, after.top) << "press " << press << ": line " << lastWhole;
            EXPECT_LE(top + line - 1, after.bottom) << "press " << press << ": line " << lastWhole;
            EXPECT_GT(view->CurrentLine(), caretLine + 1) << "press " << press;
        });
    }
}

// One notch of the wheel over the text moves it by three whole lines, as the picture
// shows; back up, the first line stands at the top with the margin above it again.
TEST_F(ScrolledTextTest, AWheelNotchScrollsThreeLinesAndBackUpShowsTheTopMargin) {
    const std::string text = NumberedLines(40, true);
    Locked([&] {
        view->SetTextRect(BRect(4, 3, 195, 76));
        view->SetText(text.c_str());
    });
    Idle();
    int line = 0;
    Locked([&] { line = int(view->LineHeight(0)); });
    const BRect shown = InWindow(view);
    const int height = int(shown.Height()) + 1;
    const Canvas start = Pixels(shown);
    driver->MovePointer(view, BPoint(50, 40));
    driver->Wheel(0, 1);
    Idle();
    const Canvas wheeled = Pixels(shown);
    int differing = 0;
    for (int y = 0; y + 3 * line < height; ++y)
        for (int x = 0; x < start.Width(); ++x)
            differing += start.PixelAt(x, y + 3 * line) != wheeled.PixelAt(x, y);
    EXPECT_EQ(differing, 0) << "the text moved up by three lines";

    // The caret put on the top line shown, then moved up to the first, scrolls back to
    // the top.
    float top = 0;
    Locked([&] { top = view->Bounds().top; });
    ClickIn(view, BPoint(5, top + 2));
    for (int i = 0; i < 5; ++i)
        Key("Up");
    Idle();
    Locked([&] {
        EXPECT_EQ(view->Bounds().top, 0);
        EXPECT_EQ(view->PointAt(0).y, 3) << "the margin above the first line shows";
    });
}

// Scrolled down a long text, the input method is told where the caret shows in the
// window, so that its candidates stand beside the line being typed on.
TEST_F(ScrolledTextTest, TheInputMethodHearsWhereTheCaretShowsOnceScrolled) {
    const std::string text = NumberedLines(40);
    Locked([&] { view->SetText(text.c_str()); });
    Idle();
    ClickIn(view, BPoint(1, 3));
    for (int i = 0; i < 20; ++i)
        Key("Down");
    Idle();
    // Where the view stands in the window, from the frames alone (the scroll view is a
    // child of the window's top view, the text view a child of the scroll view).
    BRect shown;
    BPoint caret;
    Locked([&] {
        int32 s = 0, e = 0;
        view->GetSelection(&s, &e);
        ASSERT_GT(view->Bounds().top, 0) << "the view should have scrolled";
        shown = view->Frame().OffsetByCopy(scroll->Frame().LeftTop());
        caret = shown.LeftTop() + (view->PointAt(s) - view->Bounds().LeftTop());
    });
    const DisplayTextInput told = driver->Screen().TextInput(driver->NativeId(window));
    ASSERT_TRUE(told.enabled);
    EXPECT_TRUE(shown.Contains(told.caret.LeftTop())) << "within the part of the view shown";
    EXPECT_EQ(told.caret.top, caret.y);
    EXPECT_NEAR(told.caret.left, caret.x, 1);
}

// A long wrapped paragraph starts with estimated heights and is measured while the window
// is idle: once it is, the scroll bar spans the height of the exact layout.
TEST_F(ScrolledTextTest, LongParagraphIsMeasuredWhileIdle) {
    std::string text;
    while (text.size() < 150'000)
        text += "Helium g/cm\xc2\xb3 lightest WAVE x ";
    float exact = 0;
    Locked([&] {
        view->SetText(text.c_str());
        BFont font;
        view->GetFont(&font);
        TextFlow flow;
        flow.SetFont(font.RenderSpec());
        flow.SetWidth(view->TextRect().Width());
        flow.SetText(text);
        flow.MeasureAll();
        exact = flow.Height();
    });
    Idle();
    Locked([&] {
        float min = 0, max = 0;
        scroll->ScrollBar(B_VERTICAL)->GetRange(&min, &max);
        EXPECT_EQ(max, std::ceil(exact - (view->Bounds().Height() + 1)));
        EXPECT_EQ(view->TextHeight(0, view->CountLines() - 1), exact);
    });
}

// Editing near the start of a long text keeps every byte after it in place.
TEST_F(ScrolledTextTest, LongTextTakesEdits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const size_t size = 200'000; // the same paths, at a size the sanitizers get through
#else
    const size_t size = 1'000'000;
#endif
    std::string text;
    while (text.size() < size)
        text += "The quick brown fox jumps over the lazy dog, again and again and again.\n";
    Locked([&] { view->SetText(text.c_str()); });
    Idle();
    ClickIn(view, BPoint(50, 40));
    for (const char* key : {"x", "y", "Enter", "BackSpace", "Down", "End"}) {
        if (std::string(key).size() == 1)
            Type(key);
        else
            Key(key);
        Idle();
    }
    Locked([&] {
        EXPECT_EQ(view->TextLength(), int32(text.size()) + 2);
        EXPECT_EQ(std::string(view->Text()).substr(0, 12), "The quick br");
    });
}

// Lines that wrap, more of them than an area shows, of wide and of narrow letters, so
// that no estimate from an average width comes out right by chance; short enough to be
// laid out at once where it shows.
std::string WrappingText() {
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += "WAVE MOW WHAM MEW " + std::to_string(i) + " WOW MAW\n";
        text += "ill lit till fill still if it " + std::to_string(i) + " is ill\n";
    }
    text += "A paragraph long enough to wrap several times in the area, with words of "
            "every length: g/cm\xc2\xb3, \xe2\x82\xac, lightest, a, WAVE.";
    return text;
}

// Two tab pages alike, each a wrapped text area in a scroll view, as the data pages have
// them. A text set in the page not chosen is laid out only when its page shows, and must
// then show and answer as the same text set in the page that showed.
class TabPagesTextTest : public TextHarness {
protected:
    void SetUp() override {
        TextHarness::SetUp();
        Open([this](BWindow* w) {
            tabs = new BTabView(BRect(0, 0, 399, 199), "Tabs");
            for (int i = 0; i < 2; ++i) {
                auto* page = new BView(BRect(0, 0, 390, 160), i == 0 ? "One" : "Two", B_FOLLOW_ALL,
                                       B_WILL_DRAW);
                areas[i] = new BTextView(BRect(10, 10, 209, 89), "Area", BRect(2, 2, 197, 77),
                                         B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
                scrolls[i] = new BScrollView("Scroll", areas[i], B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                             B_WILL_DRAW, false, true, B_FANCY_BORDER);
                page->AddChild(scrolls[i]);
                tabs->AddTab(page);
            }
            w->AddChild(tabs);
        });
        Idle();
    }
    struct Seen {
        float min = -1, max = -1, proportion = -1, value = -1;
        int32 lines = 0;
        float textHeight = 0;
    };
    Seen Look(int page) {
        Seen seen;
        Locked([&] {
            BScrollBar* bar = scrolls[page]->ScrollBar(B_VERTICAL);
            bar->GetRange(&seen.min, &seen.max);
            seen.proportion = bar->Proportion();
            seen.value = bar->Value();
            seen.lines = areas[page]->CountLines();
            seen.textHeight = areas[page]->TextHeight(0, seen.lines - 1);
        });
        return seen;
    }
    void ChooseTab(int index) {
        BRect frame;
        Locked([&] { frame = tabs->TabFrame(index); });
        ClickIn(tabs, BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
        Locked([&] { ASSERT_EQ(tabs->Selection(), index); });
    }
    // The caret's offset after a click at `where` in the page's area.
    int32 CaretAfterClick(int page, BPoint where) {
        ClickIn(areas[page], where);
        int32 s = -1, e = -1;
        Locked([&] { areas[page]->GetSelection(&s, &e); });
        EXPECT_EQ(s, e);
        return s;
    }
    static bool SamePixels(const Canvas& a, const Canvas& b) {
        return a.Width() == b.Width() && a.ByteSize() == b.ByteSize() &&
               std::memcmp(a.Data(), b.Data(), a.ByteSize()) == 0;
    }

    BTabView* tabs = nullptr;
    BTextView* areas[2] = {};
    BScrollView* scrolls[2] = {};
};

TEST_F(TabPagesTextTest, TextSetInAPageNotShownShowsAndAnswersWhenItsTabIsChosen) {
    const std::string text = WrappingText();
    Locked([&] {
        areas[0]->SetText(text.c_str());
        areas[1]->SetText(text.c_str());
    });
    Idle();
    const Seen shown = Look(0);
    const BRect page = InWindow(tabs->ContainerView());
    const Canvas before = Pixels(page);
    const BPoint where(60, 40);
    const int32 caretShown = CaretAfterClick(0, where);

    ChooseTab(1);
    const Canvas after = Pixels(page);
    EXPECT_TRUE(SamePixels(before, after)) << "the page shows the same text in the same place";
    const Seen chosen = Look(1);
    EXPECT_EQ(chosen.max, shown.max) << "the scroll bar spans the exact layout";
    EXPECT_EQ(chosen.min, 0);
    EXPECT_EQ(chosen.proportion, shown.proportion);
    EXPECT_EQ(chosen.value, 0) << "a new text is read from its beginning";
    EXPECT_EQ(chosen.lines, shown.lines);
    EXPECT_EQ(chosen.textHeight, shown.textHeight);
    EXPECT_GT(shown.max, 0) << "the text is taller than the area";
    EXPECT_EQ(CaretAfterClick(1, where), caretShown) << "a click finds the same offset";

    // Typed into, the page's text scrolls to its end as the first one does.
    for (int page = 1; page >= 0; --page) {
        if (page == 0)
            ChooseTab(0);
        ClickIn(areas[page], where);
        for (int i = 0; i < 4; ++i)
            Key("PageDown");
        Key("End");
        Type("X");
        Idle();
    }
    const Seen first = Look(0);
    ChooseTab(1);
    const Seen second = Look(1);
    EXPECT_EQ(second.value, first.value);
    EXPECT_GT(second.value, 0);
    EXPECT_EQ(second.max, first.max);
}

// A text set while its area is hidden in the window shows and answers, once shown again,
// as it did when it was set in view; also when something asked about its lines while it
// was hidden, which lays the text out before the area's own turn to.
TEST_F(TabPagesTextTest, TextSetInAHiddenAreaShowsAndAnswersWhenShown) {
    const std::string text = WrappingText();
    Locked([&] { areas[0]->SetText(text.c_str()); });
    Idle();
    const Seen shown = Look(0);
    const BRect page = InWindow(tabs->ContainerView());
    const Canvas before = Pixels(page);
    for (const bool askedWhileHidden : {false, true}) {
        Locked([&] {
            scrolls[0]->Hide();
            areas[0]->SetText("");
        });
        Idle();
        Locked([&] {
            areas[0]->SetText(text.c_str());
            if (askedWhileHidden) {
                EXPECT_EQ(areas[0]->CountLines(), shown.lines);
            }
        });
        Idle();
        Locked([&] { scrolls[0]->Show(); });
        Idle();
        const Seen again = Look(0);
        EXPECT_EQ(again.max, shown.max) << askedWhileHidden;
        EXPECT_EQ(again.proportion, shown.proportion) << askedWhileHidden;
        EXPECT_EQ(again.value, 0) << askedWhileHidden;
        EXPECT_TRUE(SamePixels(before, Pixels(page))) << askedWhileHidden;
    }
}

} // namespace
