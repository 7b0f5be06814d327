#pragma once

#include "toolkit/support/SupportDefs.h"

#include <string>
#include <string_view>

// The editing model behind BTextView: a UTF-8 text with a caret and a selection, and
// the operations the keyboard performs on them. It knows nothing of fonts or layout;
// moves that depend on where lines wrap (up, down, visual Home and End) are computed by
// the view and applied with MoveCaretTo.
//
// Invariants: the text is always valid UTF-8 without NUL bytes, and the caret and the
// anchor (the fixed end of the selection) always lie on character boundaries.
class TextBuffer {
public:
    // Valid UTF-8 from arbitrary bytes, none of them lost: every ill-formed sequence, NUL
    // and every other control character but tab, line feed and carriage return becomes
    // U+FFFD, and CR LF becomes a line feed.
    static std::string Sanitize(std::string_view bytes);
    // The same, taking `bytes` over without a copy when they need no change.
    static std::string SanitizeOwned(std::string&& bytes);
    static bool IsContinuationByte(char c) { return (static_cast<uint8>(c) & 0xc0) == 0x80; }

    const std::string& Text() const { return fText; }
    int32 Length() const { return static_cast<int32>(fText.size()); }

    // Replaces the text; the caret goes to its end and nothing is selected.
    void SetText(std::string_view bytes);

    // A limit on the text's length in bytes; insertions are cut on a character boundary
    // to keep within it. Shrinking it does not shorten the text already there.
    void SetMaxBytes(int32 max) { fMaxBytes = max < 0 ? 0 : max; }
    int32 MaxBytes() const { return fMaxBytes; }

    int32 Caret() const { return fCaret; }
    int32 Anchor() const { return fAnchor; }
    int32 SelectionStart() const { return fCaret < fAnchor ? fCaret : fAnchor; }
    int32 SelectionEnd() const { return fCaret < fAnchor ? fAnchor : fCaret; }
    bool HasSelection() const { return fCaret != fAnchor; }
    std::string SelectedText() const;

    // Offsets are clamped into the text and moved back onto a character boundary.
    int32 Clamp(int32 offset) const;
    int32 NextCharacter(int32 offset) const;
    int32 PreviousCharacter(int32 offset) const;
    int32 LineStart(int32 offset) const; // the offset after the line feed before `offset`
    int32 LineEnd(int32 offset) const;   // the offset of the next line feed, or the end
    // The word around `offset` (letters, digits and every non-ASCII character), or the
    // single character there when it is none of those.
    void WordAt(int32 offset, int32* start, int32* end) const;

    // Selects from `anchor` to `caret`; either order.
    void Select(int32 anchor, int32 caret);
    void SelectAll() { Select(0, Length()); }
    // Puts the caret at `offset`; with `extend` the anchor stays, so the selection grows
    // or shrinks, otherwise the selection collapses there.
    void MoveCaretTo(int32 offset, bool extend);

    // Keyboard moves by character and logical line. Without `extend`, a move starting
    // from a selection collapses it to the side it moves towards.
    void MoveLeft(bool extend);
    void MoveRight(bool extend);
    void MoveLineStart(bool extend);
    void MoveLineEnd(bool extend);

    // Edits. Each returns the number of bytes that were actually inserted or removed.
    // Insert shifts the caret and the anchor when they stand at or after `offset`.
    int32 Insert(int32 offset, std::string_view bytes);
    // Insert and ReplaceSelection, taking `bytes` over: a long paste is not copied
    // again on its way into the text.
    int32 InsertOwned(int32 offset, std::string&& bytes);
    int32 Erase(int32 from, int32 to);
    // Typing: replaces the selection (or inserts at the caret) and puts the caret after
    // the new text.
    int32 ReplaceSelection(std::string_view bytes);
    int32 ReplaceSelectionOwned(std::string&& bytes);
    // What Backspace (`backward`) or Delete would remove: the selection, else one
    // character before or after the caret.
    void DeletionRange(bool backward, int32* from, int32* to) const;
    // Backspace and Delete: remove the selection, else one character before or after
    // the caret. They return the removed range through `from` and `to`.
    bool DeleteBackward(int32* from = nullptr, int32* to = nullptr);
    bool DeleteForward(int32* from = nullptr, int32* to = nullptr);

private:
    std::string Fit(std::string&& bytes) const;

    std::string fText;
    int32 fCaret = 0;
    int32 fAnchor = 0;
    int32 fMaxBytes = INT32_MAX;
};
