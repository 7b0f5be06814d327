/*
 * Checks an edit history against a real text buffer by playing short step strings on both. Editor
 * holds the pair: each edit changes the buffer and is recorded with the text removed, the text put
 * in and the selection before it. Undo and redo then hand the buffer to the history, which changes
 * it back or forth. The tests compare text, anchor and caret after such scripts, make a full round
 * trip, and set small byte and step limits to see which steps survive.
 */
#include "toolkit/text/EditHistory.h"
#include "toolkit/text/TextBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Plays a script of edits on a buffer the way a text view does, recording each in the
// history. Steps: "t:abc" types each character, "p:abc" pastes, "b" and "d" are
// Backspace and Delete, "m:N" moves the caret to N, "s:A-B" selects, "u" and "r" undo
// and redo.
struct Editor {
    TextBuffer buffer;
    EditHistory history;

    // Selection and removed text are read before ReplaceSelection() changes them. The inserted
    // text is read back from the buffer, n bytes from the start of the old selection, so the
    // history gets what the buffer really holds. Typing "e" over bytes 1 to 4 of "Helium" records
    // from 1, removed "eli", inserted "e", anchor 1 and caret 4.
    void Replace(const std::string& bytes, EditHistory::Kind kind) {
        const int32 anchor = buffer.Anchor(), caret = buffer.Caret();
        const int32 from = buffer.SelectionStart();
        std::string removed = buffer.SelectedText();
        const int32 n = buffer.ReplaceSelection(bytes);
        history.Record(kind, from, removed, buffer.Text().substr(size_t(from), size_t(n)), anchor,
                       caret);
    }
    void Delete(bool backward) {
        int32 from = 0, to = 0;
        buffer.DeletionRange(backward, &from, &to);
        using Kind = EditHistory::Kind;
        // Deleting a selection is kOther, while plain Backspace and Delete have kinds of their
        // own, by which runs in one direction can merge into one step.
        const Kind kind = buffer.HasSelection() ? Kind::kOther
                          : backward            ? Kind::kDeleteBackward
                                                : Kind::kDeleteForward;
        // Recorded before the erase, because the removed bytes, the anchor and the caret are all
        // still read from the buffer here.
        history.Record(kind, from, buffer.Text().substr(size_t(from), size_t(to - from)), {},
                       buffer.Anchor(), buffer.Caret());
        buffer.Erase(from, to);
    }
    void Play(const std::string& step) {
        // Drops the letter and the colon; "u" or "b" gives an empty argument. A space after the
        // colon is kept, so "t: one" types the space too.
        const std::string arg = step.size() > 2 ? step.substr(2) : "";
        EditHistory::Change change;
        switch (step[0]) {
        case 't':
            for (size_t i = 0; i < arg.size();) {
                // Takes a lead byte together with its continuation bytes, so that a character is
                // typed and recorded whole: "\xe2\x82\xac" is one Replace() of 3 bytes, not three.
                size_t n = 1;
                while (i + n < arg.size() && TextBuffer::IsContinuationByte(arg[i + n]))
                    ++n;
                Replace(arg.substr(i, n), EditHistory::Kind::kTyping);
                i += n;
            }
            break;
        case 'p':
            Replace(arg, EditHistory::Kind::kOther);
            break;
        case 'b':
        case 'd':
            Delete(step[0] == 'b');
            break;
        case 'm':
            buffer.MoveCaretTo(std::stoi(arg), false);
            // Ends the step under way, so typing after a caret move starts a new one. In "t:abc",
            // "m:1", "t:XY", "u" the undo takes away only "XY".
            history.Close();
            break;
        case 's': {
            const size_t dash = arg.find('-');
            // For "1-4" the anchor becomes 1 and the caret 4, in that order.
            buffer.Select(std::stoi(arg.substr(0, dash)), std::stoi(arg.substr(dash + 1)));
            history.Close();
            break;
        }
        case 'u':
            history.Undo(buffer, &change);
            break;
        case 'r':
            history.Redo(buffer, &change);
            break;
        }
    }
};

TEST(EditHistory, ScriptsOfEditsUndoAndRedoToTheExpectedTextAndSelection) {
    struct Case {
        const char* name;
        const char* start;
        std::vector<std::string> steps;
        const char* text;
        // Anchor and caret are byte offsets, not character counts: "g/cm\xc2\xb3 " is six
        // characters but ends at 7, as the raised three takes two bytes.
        int32 anchor;
        int32 caret;
    };
    const Case cases[] = {
        {"typing is undone a word at a time", "", {"t:hello big world", "u"}, "hello big ", 10, 10},
        {"two undos take two words", "", {"t:hello big world", "u", "u"}, "hello ", 6, 6},
        {"undo all, redo all", "", {"t:one two", "u", "u", "r", "r"}, "one two", 7, 7},
        {"redo puts the caret after the step", "", {"t:one two", "u", "u", "r"}, "one ", 4, 4},
        {"a caret move ends the step", "", {"t:abc", "m:1", "t:XY", "u"}, "abc", 1, 1},
        {"typing over a selection brings it back",
         "Helium",
         {"s:1-4", "t:ea", "u"},
         "Helium",
         1,
         4},
        {"the typing after it joins that step", "Helium", {"s:0-6", "t:Neon", "u"}, "Helium", 0, 6},
        {"backspaces merge", "", {"t:abcdef", "m:6", "b", "b", "b", "u"}, "abcdef", 6, 6},
        {"deletes merge", "abcdef", {"m:1", "d", "d", "d", "u"}, "abcdef", 1, 1},
        {"a backspace after typing is a step", "", {"t:abc", "b", "u"}, "abc", 3, 3},
        {"a paste is a step of its own", "", {"t:ab", "p:XYZ", "t:c", "u", "u"}, "ab", 2, 2},
        {"a new edit drops what could be redone", "", {"t:ab", "u", "t:c", "r"}, "c", 1, 1},
        {"nothing to undo", "text", {"u", "r"}, "text", 4, 4},
        {"multi-byte characters",
         "",
         {"t:g/cm\xc2\xb3 \xe2\x82\xac", "b", "u", "u"},
         "g/cm\xc2\xb3 ",
         7,
         7},
        {"cut of a selection restores it", "Helium", {"s:2-5", "b", "u"}, "Helium", 2, 5},
        {"line feeds end words", "", {"t:ab\ncd", "u"}, "ab\n", 3, 3},
    };
    for (const Case& c : cases) {
        Editor editor;
        // This is not an edit in the history, so undo cannot take it back. It leaves the caret at
        // the end, as the "nothing to undo" case expects with 4 and 4; cases that begin elsewhere
        // move or select first.
        editor.buffer.SetText(c.start);
        for (const std::string& step : c.steps)
            editor.Play(step);
        // EXPECT lets the remaining cases run after a failure, and the name tells which one it
        // was.
        EXPECT_EQ(editor.buffer.Text(), c.text) << c.name;
        EXPECT_EQ(editor.buffer.Anchor(), c.anchor) << c.name;
        EXPECT_EQ(editor.buffer.Caret(), c.caret) << c.name;
    }
}

// Through a mixed script, undoing every step comes back to the start and redoing every
// one to the end.
TEST(EditHistory, UndoingEverythingReturnsToTheStartAndRedoingToTheEnd) {
    Editor editor;
    editor.buffer.SetText("start");
    // The text goes from "start" to "start one two", then "stXXart one two". The paste over "stX"
    // gives "PASTEXart one two", Backspace takes the "E", the two Deletes take "Xa", and the last
    // step types a three-byte character after "PAST". Typing, pasting and both kinds of deletion
    // are thus all undone.
    const std::vector<std::string> script = {
        "t: one two", "m:2", "t:XX", "s:0-3", "p:PASTE", "b", "m:4", "d", "d", "t:\xe2\x82\xac"};
    for (const std::string& step : script)
        editor.Play(step);
    const std::string end = editor.buffer.Text();
    // How many steps there are depends on what the history merged, so the loop asks CanUndo() and
    // does not count.
    while (editor.history.CanUndo())
        editor.Play("u");
    EXPECT_EQ(editor.buffer.Text(), "start");
    while (editor.history.CanRedo())
        editor.Play("r");
    EXPECT_EQ(editor.buffer.Text(), end);
}

// A bounded history forgets its oldest steps but keeps the latest, however large.
// The limit counts the copies the history holds: removed text and typing, and what a
// step put in once it is undone. A paste holds nothing while its text is in the buffer.
TEST(EditHistory, ByteLimitForgetsTheOldestStepsFirst) {
    Editor editor;
    // The three typed words hold 5 bytes each, 15 in all, and fit. The paste step holds the 15
    // bytes it removed, which makes 30; dropping one word leaves 25, two 20, and only the third
    // brings it to 15. Hence a single undo brings back the words and nothing is left before it.
    editor.history.SetByteLimit(16);
    editor.Play("t:aaaa ");
    editor.Play("t:bbbb ");
    editor.Play("t:cccc ");
    editor.Play("s:0-15");
    editor.Play("p:dddddddddddddddddddddddd");
    editor.Play("u");
    EXPECT_EQ(editor.buffer.Text(), "aaaa bbbb cccc ");
    EXPECT_FALSE(editor.history.CanUndo()) << "the steps before the large one are gone";
    // Once undone, the paste step holds the pasted text as well, yet it must still be there to
    // redo, being the latest.
    editor.Play("r");
    EXPECT_EQ(editor.buffer.Text(), "dddddddddddddddddddddddd");
}

// However short its steps, a history keeps no more of them than its limit.
TEST(EditHistory, StepLimitForgetsTheOldestStepsFirst) {
    Editor editor;
    // Each word with its space is one step, so the third pushes out "one ". Two undos take back
    // "three " and "two ", and "one " stays in the buffer with no step left to remove it.
    editor.history.SetStepLimit(2);
    for (const char* word : {"t:one ", "t:two ", "t:three "})
        editor.Play(word);
    editor.Play("u");
    editor.Play("u");
    EXPECT_EQ(editor.buffer.Text(), "one ");
    EXPECT_FALSE(editor.history.CanUndo());
    editor.Play("r");
    editor.Play("r");
    EXPECT_EQ(editor.buffer.Text(), "one two three ");
}

TEST(EditHistory, LongPasteCostsNoCopyUntilUndone) {
    Editor editor;
    // The typing holds 2 bytes and the paste none while its 1000 are in the buffer, so both steps
    // fit in 16. Undoing the paste makes it hold all 1000, far above the limit, and the typing
    // step has to outlive that as well, which the two undos in a row further down show.
    editor.history.SetByteLimit(16);
    editor.Play("t:ab");
    const std::string pasted(1000, 'x');
    editor.Play("p:" + pasted);
    editor.Play("u");
    EXPECT_EQ(editor.buffer.Text(), "ab");
    editor.Play("r");
    EXPECT_EQ(editor.buffer.Text(), "ab" + pasted);
    editor.Play("u");
    editor.Play("u");
    EXPECT_EQ(editor.buffer.Text(), "") << "the typing before the paste is still there to undo";
    editor.Play("r");
    editor.Play("r");
    EXPECT_EQ(editor.buffer.Text(), "ab" + pasted);
}

} // namespace
