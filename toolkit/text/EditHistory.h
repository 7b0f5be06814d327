#pragma once

#include "toolkit/support/SupportDefs.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TextBuffer;

// The undo and redo history of one text. Each step is one replacement: the bytes removed
// at an offset and the bytes put there instead, with the selection as it was before.
// Typing merges into the step before it until a word begins after a blank, so that undo
// takes back a word at a time; repeated deletes in one direction merge likewise. Any
// other edit, and any caret move in between (Close), starts a new step.
//
// The history holds copies of what it may restore: the text a step removed, and the
// text it put in once it is undone (until then that text is in the buffer, and a paste
// costs no second copy; typing keeps its own, to merge). It forgets its oldest steps when
// those copies would grow beyond two megabytes, or the steps beyond a thousand (each has
// bookkeeping of its own, which many short words would otherwise pile up), keeping
// always the latest one.
class EditHistory {
public:
    enum class Kind : uint8 { kTyping, kDeleteBackward, kDeleteForward, kOther };

    // What an undo or redo did to the text, for its layout: at `at`, `removed` bytes
    // gave way to `inserted` bytes.
    struct Change {
        int32 at = 0;
        int32 removed = 0;
        int32 inserted = 0;
    };

    // Records an edit already made: at `at`, `removed` gave way to `inserted`, with the
    // selection (`anchor`, `caret`) as it stood before. Clears what could be redone.
    void Record(Kind kind, int32 at, std::string_view removed, std::string_view inserted,
                int32 anchor, int32 caret);
    // The next edit starts a step of its own.
    void Close() { fOpen = false; }
    void Clear();

    bool CanUndo() const { return !fUndo.empty(); }
    bool CanRedo() const { return !fRedo.empty(); }
    // Takes back the latest step (or makes the latest undone one again) on `buffer`,
    // which must hold the text as the step left it; the selection goes back to where it
    // was before the step (or to the caret after it). False when there is none.
    bool Undo(TextBuffer& buffer, Change* change);
    bool Redo(TextBuffer& buffer, Change* change);

    // Set lower by tests and for one-line fields; the latest step is kept whatever its
    // size.
    void SetByteLimit(size_t bytes) { fByteLimit = bytes; }
    void SetStepLimit(size_t steps) { fStepLimit = steps < 1 ? 1 : steps; }

private:
    struct Step {
        Kind kind = Kind::kOther;
        int32 at = 0;
        std::string removed;
        // What the step put in: always its length, its bytes only while they are not in
        // the buffer (the step undone) or for typing.
        std::string inserted;
        int32 insertedLength = 0;
        int32 anchor = 0; // the selection before the step
        int32 caret = 0;
        size_t Bytes() const { return removed.size() + inserted.size(); }
    };

    bool Merge(Kind kind, int32 at, std::string_view removed, std::string_view inserted);
    void Trim();

    std::deque<Step> fUndo;
    std::vector<Step> fRedo;
    bool fOpen = false; // the latest step may take in the next edit
    size_t fBytes = 0;  // held by fUndo and fRedo
    // Enough to take back a megabyte pasted over a megabyte.
    size_t fByteLimit = 2u << 20;
    size_t fStepLimit = 1000;
};
