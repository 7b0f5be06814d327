/*
 * Checks a buffer of UTF-8 text whose caret and anchor are byte offsets kept on character
 * boundaries. Parameterised tests run moves, deletes and snapping over characters of different
 * widths, and put broken bytes and control characters in by SetText and by typing. The other tests
 * follow selections, replacement, the byte limit, memory and word boundaries through short
 * sequences of calls. Each test builds its own buffers, and since SetText leaves the caret at the
 * end, a test that needs it elsewhere places it first.
 */
#include "toolkit/text/TextBuffer.h"

#include "tests/HeapInUse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Characters of 1, 2, 3 and 4 bytes, so that every move and delete must find the
// boundaries itself.
const std::string kA = "a";
const std::string kSup3 = "\xc2\xb3";         // ³
const std::string kEuro = "\xe2\x82\xac";     // €
const std::string kClef = "\xf0\x9d\x84\x9e"; // 𝄞
// Three bytes long; the expected texts hold it wherever the buffer refuses a byte or a control
// character.
const std::string kFffd = "\xef\xbf\xbd";

// A text already split into its characters, so that the expected offsets come from their sizes and
// not from the code under test. The name becomes the end of the test's name and must be unique in
// its suite.
struct Characters {
    const char* name;
    std::vector<std::string> chars;
};

std::string Join(const std::vector<std::string>& chars) {
    std::string s;
    for (const auto& c : chars)
        s += c;
    return s;
}

class CharacterMoves : public testing::TestWithParam<Characters> {};

// Adds up the sizes on the way right and takes them off again on the way left. In the "mixed" case
// the caret stands at 1, 3, 6 and 10 after the first four characters.
TEST_P(CharacterMoves, RightAndLeftStepOverWholeCharacters) {
    const auto& chars = GetParam().chars;
    TextBuffer b;
    b.SetText(Join(chars));
    b.MoveCaretTo(0, false);
    int32 expected = 0;
    for (const auto& c : chars) {
        b.MoveRight(false);
        expected += int32(c.size());
        EXPECT_EQ(b.Caret(), expected);
    }
    b.MoveRight(false);
    EXPECT_EQ(b.Caret(), b.Length()) << "stays at the end";
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        b.MoveLeft(false);
        expected -= int32(it->size());
        EXPECT_EQ(b.Caret(), expected);
    }
    b.MoveLeft(false);
    EXPECT_EQ(b.Caret(), 0) << "stays at the start";
}

// Removes each character in turn from both sides; both ways must leave the same text and the caret
// where the character began. For "1" between two euro signs, backspace starts at 4 and delete at
// 3, and both end at 3.
TEST_P(CharacterMoves, BackspaceAndDeleteRemoveOneWholeCharacter) {
    const auto& chars = GetParam().chars;
    const std::string text = Join(chars);
    for (size_t i = 0; i < chars.size(); ++i) {
        std::vector<std::string> rest = chars;
        rest.erase(rest.begin() + long(i));
        int32 before = 0;
        for (size_t k = 0; k < i; ++k)
            before += int32(chars[k].size());

        TextBuffer back;
        back.SetText(text);
        back.MoveCaretTo(before + int32(chars[i].size()), false);
        EXPECT_TRUE(back.DeleteBackward());
        EXPECT_EQ(back.Text(), Join(rest)) << "backspace after character " << i;
        EXPECT_EQ(back.Caret(), before);

        TextBuffer fwd;
        fwd.SetText(text);
        fwd.MoveCaretTo(before, false);
        EXPECT_TRUE(fwd.DeleteForward());
        EXPECT_EQ(fwd.Text(), Join(rest)) << "delete before character " << i;
        EXPECT_EQ(fwd.Caret(), before);
    }
}

TEST_P(CharacterMoves, OffsetsInsideACharacterSnapToItsStart) {
    const auto& chars = GetParam().chars;
    TextBuffer b;
    b.SetText(Join(chars));
    int32 start = 0;
    for (const auto& c : chars) {
        // Starts at 1 because offset 0 is the boundary itself; a character of one byte has no
        // inside and is passed over. For a clef at the start, offsets 1, 2 and 3 all snap to 0.
        for (int32 inside = 1; inside < int32(c.size()); ++inside) {
            b.MoveCaretTo(start + inside, false);
            EXPECT_EQ(b.Caret(), start);
            b.Select(start + inside, start + inside);
            EXPECT_EQ(b.Anchor(), start);
        }
        start += int32(c.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, CharacterMoves,
    testing::Values(Characters{"ascii", {"a", "b", "c"}},
                    Characters{"two_byte", {kSup3, kSup3, "g", kSup3}},
                    Characters{"three_byte", {kEuro, "1", kEuro}},
                    Characters{"four_byte", {kClef, kClef, "x"}},
                    Characters{"mixed", {kA, kSup3, kEuro, kClef, "\t", " ", "\n", kEuro}},
                    Characters{"unit_label", {"g", "/", "c", "m", kSup3}}),
    [](const testing::TestParamInfo<Characters>& info) { return info.param.name; });

// The return value tells whether anything was removed.
TEST(TextBufferDelete, AtTheEdgesRemovesNothing) {
    TextBuffer b;
    b.SetText(kEuro);
    b.MoveCaretTo(0, false);
    EXPECT_FALSE(b.DeleteBackward());
    b.MoveCaretTo(b.Length(), false);
    EXPECT_FALSE(b.DeleteForward());
    EXPECT_EQ(b.Text(), kEuro);
}

TEST(TextBufferDelete, WithASelectionRemovesExactlyTheSelection) {
    for (bool backward : {true, false}) {
        TextBuffer b;
        b.SetText("ab" + kEuro + "cd");
        b.Select(1, 5); // "b€"
        // The range comes back in offsets of the text before the deletion: "b" is byte 1 and the
        // euro sign bytes 2 to 4, so it ends at 5. Starting from -1 shows up a range that was
        // never written.
        int32 from = -1, to = -1;
        EXPECT_TRUE(backward ? b.DeleteBackward(&from, &to) : b.DeleteForward(&from, &to));
        EXPECT_EQ(b.Text(), "acd");
        EXPECT_EQ(from, 1);
        EXPECT_EQ(to, 5);
        EXPECT_EQ(b.Caret(), 1);
        EXPECT_FALSE(b.HasSelection());
    }
}

TEST(TextBufferSelection, ShiftMovesExtendFromTheAnchorAndCanCrossIt) {
    TextBuffer b;
    b.SetText("ab" + kSup3 + "cd"); // a b ³ c d: offsets 0 1 2 4 5 6
    b.MoveCaretTo(4, false);
    b.MoveRight(true);
    b.MoveRight(true);
    EXPECT_EQ(b.SelectionStart(), 4);
    EXPECT_EQ(b.SelectionEnd(), 6);
    // The caret goes from 6 to 5, then 4, the anchor, and then to 2, since the last step crosses a
    // two-byte character. The anchor stays at 4, so the selection now lies to its left.
    b.MoveLeft(true);
    b.MoveLeft(true);
    b.MoveLeft(true); // back across the anchor, over ³
    EXPECT_EQ(b.Anchor(), 4);
    EXPECT_EQ(b.Caret(), 2);
    EXPECT_EQ(b.SelectedText(), kSup3);
}

TEST(TextBufferSelection, PlainArrowCollapsesToTheSideItMovesTowards) {
    TextBuffer b;
    b.SetText("abcdef");
    // The second argument is the caret, here 4. A plain Left goes to the selection's start at 1,
    // not one character back to 3; after Select(4, 1) a plain Right likewise goes to 4 and not to
    // 2.
    b.Select(1, 4);
    b.MoveLeft(false);
    EXPECT_EQ(b.Caret(), 1);
    EXPECT_FALSE(b.HasSelection());
    b.Select(4, 1); // the caret on the left this time
    b.MoveRight(false);
    EXPECT_EQ(b.Caret(), 4);
    EXPECT_FALSE(b.HasSelection());
}

TEST(TextBufferSelection, HomeAndEndFollowLogicalLines) {
    TextBuffer b;
    b.SetText("one\ntwo" + kEuro + "\nthree");
    b.MoveCaretTo(5, false); // inside "two€"
    // The second line runs from 4 to 10, its line feed left out. The anchor stays at 5 through
    // both moves, so going to the line's start turns the selection round and leaves only "t".
    b.MoveLineEnd(true);
    EXPECT_EQ(b.SelectedText(), "wo" + kEuro);
    b.MoveLineStart(true);
    EXPECT_EQ(b.SelectedText(), "t");
    EXPECT_EQ(b.Caret(), 4);
    b.MoveCaretTo(0, false);
    b.MoveLineStart(false);
    EXPECT_EQ(b.Caret(), 0);
    b.MoveCaretTo(b.Length(), false);
    b.MoveLineStart(false);
    EXPECT_EQ(b.Caret(), b.Length() - 5);
}

TEST(TextBufferSelection, SelectAllAndSelectClampOutOfRangeOffsets) {
    TextBuffer b;
    b.SetText("x" + kClef);
    b.SelectAll();
    EXPECT_EQ(b.SelectedText(), b.Text());
    // Offsets out of range are brought to the nearest end, here 0 and 5, and not refused.
    b.Select(-7, 999);
    EXPECT_EQ(b.SelectionStart(), 0);
    EXPECT_EQ(b.SelectionEnd(), b.Length());
}

TEST(TextBufferTyping, ReplacesTheSelectionAndLeavesTheCaretAfterTheNewText) {
    TextBuffer b;
    b.SetText("hello world");
    b.Select(6, 11);
    // Returns the bytes put in, not the characters: three for the euro sign and one for "s".
    EXPECT_EQ(b.ReplaceSelection(kEuro + "s"), 4);
    EXPECT_EQ(b.Text(), "hello " + kEuro + "s");
    EXPECT_EQ(b.Caret(), b.Length());
    EXPECT_FALSE(b.HasSelection());
    b.MoveCaretTo(0, false);
    // With no selection it simply inserts at the caret.
    b.ReplaceSelection(">");
    EXPECT_EQ(b.Text(), ">hello " + kEuro + "s");
    EXPECT_EQ(b.Caret(), 1);
}

TEST(TextBufferTyping, InsertAndEraseElsewhereKeepTheSelectionOnTheSameText) {
    TextBuffer b;
    b.SetText("abcdef");
    b.Select(2, 4); // "cd"
    b.Insert(0, kEuro);
    EXPECT_EQ(b.SelectedText(), "cd");
    b.Insert(b.Length(), "zz");
    EXPECT_EQ(b.SelectedText(), "cd");
    // The second argument is an end offset, not a length. The insertion at 0 had moved the
    // selection from 2..4 to 5..7, and this takes it back to 2..4. Erasing 1..3 next removes "bc"
    // and leaves 1..2, the "d".
    b.Erase(0, 3);
    EXPECT_EQ(b.SelectedText(), "cd");
    b.Erase(1, 3); // overlaps the selection's start
    EXPECT_EQ(b.Text(), "adefzz");
    EXPECT_EQ(b.SelectedText(), "d") << "the part of the selection that is left";
}

TEST(TextBufferTyping, MaxBytesCutsInsertionsOnACharacterBoundary) {
    TextBuffer b;
    b.SetMaxBytes(5);
    b.SetText("ab");
    // Three of the five bytes are free and four are offered, so the euro sign goes in and "c" is
    // dropped. The return value counts only what went in.
    EXPECT_EQ(b.ReplaceSelection(kEuro + "c"), 3);
    EXPECT_EQ(b.Text(), "ab" + kEuro);
    EXPECT_EQ(b.ReplaceSelection("d"), 0);
    b.SetMaxBytes(6);
    EXPECT_EQ(b.ReplaceSelection(kSup3), 0) << "a two-byte character does not fit in one byte";
    EXPECT_EQ(b.Text(), "ab" + kEuro);
}

struct SanitizeCase {
    const char* name;
    // Inputs that hold a NUL are built with an explicit length, since a string made from the bare
    // literal would end at it.
    std::string in;
    std::string out;
};

class Sanitizing : public testing::TestWithParam<SanitizeCase> {};

TEST_P(Sanitizing, LeavesValidUtf8WithoutControlsAndLosesNothing) {
    const auto& c = GetParam();
    EXPECT_EQ(TextBuffer::Sanitize(c.in), c.out);
    TextBuffer b;
    b.SetText(c.in);
    EXPECT_EQ(b.Text(), c.out);
    EXPECT_EQ(b.Caret(), b.Length());
    // Typing between two characters shows that a broken sequence at either end of the input does
    // not swallow or join its neighbours.
    TextBuffer typed;
    typed.SetText("<>");
    typed.MoveCaretTo(1, false);
    typed.ReplaceSelection(c.in);
    EXPECT_EQ(typed.Text(), "<" + c.out + ">");
}

// A sequence that is valid as far as it goes but cut short becomes one replacement: e2 82 gives
// one. Where the second byte already rules the sequence out, as in e0 80 af, each byte gets its
// own, here three. Tab, line feed, a lone carriage return and the no-break space c2 a0 are kept.
// In "controls" the literal is split before "b", which would otherwise be read as a further hex
// digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Utf8, Sanitizing,
    testing::Values(
        SanitizeCase{"valid_kept", "g/cm" + kSup3 + "\t \n" + kClef,
                     "g/cm" + kSup3 + "\t \n" + kClef},
        SanitizeCase{"lone_continuation", "a\x80z", "a" + kFffd + "z"},
        SanitizeCase{"truncated_at_end", "a\xe2\x82", "a" + kFffd},
        SanitizeCase{"truncated_in_middle", "\xe2\x82z", kFffd + "z"},
        SanitizeCase{"overlong", "\xc0\xaf", kFffd + kFffd},
        SanitizeCase{"overlong_three", "\xe0\x80\xaf", kFffd + kFffd + kFffd},
        SanitizeCase{"surrogate", "\xed\xa0\x80", kFffd + kFffd + kFffd},
        SanitizeCase{"beyond_unicode", "\xf4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        SanitizeCase{"invalid_lead", "\xff\xfe", kFffd + kFffd},
        SanitizeCase{"nul_shows_and_cuts_nothing", std::string("ab\0cd", 5), "ab" + kFffd + "cd"},
        SanitizeCase{"nul_after_broken_lead", std::string("\xe2\0x", 3), kFffd + kFffd + "x"},
        SanitizeCase{"controls",
                     "a\x01\x1b[0m\x7f"
                     "b",
                     "a" + kFffd + kFffd + "[0m" + kFffd + "b"},
        SanitizeCase{"c1_controls", "a\xc2\x85\xc2\x9f\xc2\xa0", "a" + kFffd + kFffd + "\xc2\xa0"},
        SanitizeCase{"crlf_is_one_line_feed", "a\r\nb\rc\r", "a\nb\rc\r"}),
    [](const testing::TestParamInfo<SanitizeCase>& info) { return info.param.name; });

// A long text deleted, cut or typed over gives its memory back, however it went; one
// that keeps most of its length keeps its room.
TEST(TextBufferMemory, ATextThatLosesMostOfItsLengthGivesItsRoomBack) {
    const std::string pasted(4u << 20, 'x');
    const struct {
        const char* what;
        void (*edit)(TextBuffer&);
        bool givesBack;
    } cases[] = {
        {"deleted", [](TextBuffer& b) { b.SelectAll(), b.DeleteBackward(); }, true},
        {"typed over", [](TextBuffer& b) { b.SelectAll(), b.ReplaceSelection("a"); }, true},
        {"cut to a tenth", [](TextBuffer& b) { b.Erase(0, b.Length() / 10 * 9); }, true},
        {"a word deleted", [](TextBuffer& b) { b.Erase(0, 5); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBuffer b;
        b.Insert(0, pasted);
        // The pasted string lives through both measurements and so cancels out. Half its size, 2
        // MiB, is the dividing line: giving back most of the 4 MiB falls well below it, while
        // erasing five bytes leaves the heap nearly as it was, and small allocations elsewhere do
        // not tip the result.
        const size_t before = HeapInUse();
        c.edit(b);
        const size_t after = HeapInUse();
        if (c.givesBack)
            EXPECT_LT(after + pasted.size() / 2, before) << "kept " << after << " of " << before;
        else
            EXPECT_GT(after + pasted.size() / 2, before);
    }
}

TEST(TextBufferWords, WordAtCoversLettersDigitsAndNonAscii) {
    TextBuffer b;
    b.SetText("g/cm" + kSup3 + " at 300K");
    int32 s = 0, e = 0;
    // Offset 3 is inside the word, so the search must go both ways: it finds 2 to 6, the two bytes
    // of the superscript included.
    b.WordAt(3, &s, &e);
    EXPECT_EQ(b.Text().substr(size_t(s), size_t(e - s)), "cm" + kSup3);
    b.WordAt(1, &s, &e);
    EXPECT_EQ(b.Text().substr(size_t(s), size_t(e - s)), "/");
    // No character starts at the text's end, so the range is empty. The call before left 1 and 2
    // in the variables, so they are equal only if this one wrote them.
    b.WordAt(b.Length(), &s, &e);
    EXPECT_EQ(s, e);
}

} // namespace
