/*
 * Moves edit steps between two stacks: Record extends or adds the top of fUndo, Undo reverses that
 * step on the buffer and hands it to fRedo, and Redo applies it again and hands it back. fBytes
 * must stay equal to the sum of Bytes() over both stacks, so whatever changes a step's strings
 * adjusts it too. fOpen gates merging; Undo and Redo clear it.
 */
#include "toolkit/text/EditHistory.h"

#include "toolkit/text/TextBuffer.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

} // namespace

void EditHistory::Clear() {
    fUndo.clear();
    fRedo.clear();
    fOpen = false;
    fBytes = 0;
}

// On success the step keeps its first anchor and caret, so undoing a whole run restores the
// selection from before it. On false nothing has changed.
bool EditHistory::Merge(Kind kind, int32 at, std::string_view removed, std::string_view inserted) {
    if (!fOpen || fUndo.empty() || fUndo.back().kind != kind)
        return false;
    Step& step = fUndo.back();
    switch (kind) {
    // Typing "ab cd" key by key gives the steps "ab " and "cd"; a second blank would still join
    // the first.
    case Kind::kTyping:
        // A word begins after a blank: that starts the next step.
        if (!removed.empty() || inserted.empty() || at != step.at + step.insertedLength ||
            (!step.inserted.empty() && IsBlank(step.inserted.back()) && !IsBlank(inserted[0])))
            return false;
        step.inserted += inserted;
        step.insertedLength += int32(inserted.size());
        break;
    case Kind::kDeleteBackward:
        if (!inserted.empty() || step.insertedLength != 0 || at + int32(removed.size()) != step.at)
            return false;
        // Backspacing "b" at 1, then "a" at 0, passes since 0 + 1 == 1, and leaves "ab" removed at
        // 0.
        step.removed.insert(0, removed);
        step.at = at;
        break;
    case Kind::kDeleteForward:
        if (!inserted.empty() || step.insertedLength != 0 || at != step.at)
            return false;
        step.removed += removed;
        break;
    case Kind::kOther:
        return false;
    }
    fBytes += removed.size() + (kind == Kind::kTyping ? inserted.size() : 0);
    return true;
}

void EditHistory::Record(Kind kind, int32 at, std::string_view removed, std::string_view inserted,
                         int32 anchor, int32 caret) {
    // An edit that changed nothing keeps the redo steps.
    if (removed.empty() && inserted.empty())
        return;
    for (const Step& step : fRedo)
        fBytes -= step.Bytes();
    fRedo.clear();
    if (!Merge(kind, at, removed, inserted)) {
        Step step;
        step.kind = kind;
        step.at = at;
        step.removed.assign(removed);
        if (kind == Kind::kTyping)
            step.inserted.assign(inserted);
        step.insertedLength = int32(inserted.size());
        step.anchor = anchor;
        step.caret = caret;
        fBytes += step.Bytes();
        fUndo.push_back(std::move(step));
    }
    fOpen = kind != Kind::kOther;
    Trim();
}

void EditHistory::Trim() {
    // Record has emptied fRedo by now, so fBytes counts undo steps alone.
    while ((fBytes > fByteLimit || fUndo.size() > fStepLimit) && fUndo.size() > 1) {
        fBytes -= fUndo.front().Bytes();
        fUndo.pop_front();
    }
}

bool EditHistory::Undo(TextBuffer& buffer, Change* change) {
    if (fUndo.empty())
        return false;
    Step step = std::move(fUndo.back());
    fUndo.pop_back();
    fOpen = false;
    const int32 at = buffer.Clamp(step.at);
    // A length without its bytes means the buffer holds the only copy, which must be taken before
    // Erase.
    if (int32(step.inserted.size()) != step.insertedLength) {
        step.inserted.assign(
            std::string_view(buffer.Text()).substr(size_t(at), size_t(step.insertedLength)));
        fBytes += step.inserted.size();
    }
    const int32 erased = buffer.Erase(at, at + step.insertedLength);
    const int32 restored = buffer.Insert(at, step.removed);
    // These offsets belong to the restored text, and Insert shifts the caret, so this comes last.
    buffer.Select(step.anchor, step.caret);
    if (change != nullptr)
        *change = Change{at, erased, restored};
    fRedo.push_back(std::move(step));
    return true;
}

bool EditHistory::Redo(TextBuffer& buffer, Change* change) {
    if (fRedo.empty())
        return false;
    Step step = std::move(fRedo.back());
    fRedo.pop_back();
    fOpen = false;
    const int32 at = buffer.Clamp(step.at);
    const int32 erased = buffer.Erase(at, at + int32(step.removed.size()));
    const int32 put = buffer.Insert(at, step.inserted);
    buffer.MoveCaretTo(at + put, false);
    // The text is in the buffer again; the step, closed, takes in no more typing.
    fBytes -= step.inserted.size();
    std::string().swap(step.inserted);
    // The buffer's byte limit may cut the insertion; a later undo must erase just what went in.
    step.insertedLength = put;
    if (change != nullptr)
        *change = Change{at, erased, put};
    fUndo.push_back(std::move(step));
    return true;
}
