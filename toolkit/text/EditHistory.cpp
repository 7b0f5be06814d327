/*
 * Turns edits already made to a text into steps that can be taken back and made again. Record
 * drops the undone steps, then grows the newest step through Merge or pushes a new one, and Trim
 * discards from the old end. Undo and Redo replay a step on the buffer and move it to the other
 * list; offsets fit the text only when steps are replayed in list order.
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

bool EditHistory::Merge(Kind kind, int32 at, std::string_view removed, std::string_view inserted) {
    if (!fOpen || fUndo.empty() || fUndo.back().kind != kind)
        return false;
    Step& step = fUndo.back();
    switch (kind) {
    case Kind::kTyping:
        // A word begins after a blank: that starts the next step.
        if (!removed.empty() || inserted.empty() || at != step.at + int32(step.inserted.size()) ||
            (!step.inserted.empty() && IsBlank(step.inserted.back()) && !IsBlank(inserted[0])))
            return false;
        step.inserted += inserted;
        break;
    // Backspacing "c" and then "b" out of "abc" gives offset 2, then 1: 1 + 1 meets the step's
    // start, so the step becomes "bc" at 1.
    case Kind::kDeleteBackward:
        if (!inserted.empty() || !step.inserted.empty() || at + int32(removed.size()) != step.at)
            return false;
        step.removed.insert(0, removed);
        step.at = at;
        break;
    case Kind::kDeleteForward:
        if (!inserted.empty() || !step.inserted.empty() || at != step.at)
            return false;
        step.removed += removed;
        break;
    case Kind::kOther:
        return false;
    }
    fBytes += removed.size() + inserted.size();
    return true;
}

void EditHistory::Record(Kind kind, int32 at, std::string_view removed, std::string_view inserted,
                         int32 anchor, int32 caret) {
    if (removed.empty() && inserted.empty())
        return;
    for (const Step& step : fRedo)
        fBytes -= step.Bytes();
    fRedo.clear();
    // When the edit merges, its anchor and caret are dropped: the step keeps the selection from
    // before its first edit.
    if (!Merge(kind, at, removed, inserted)) {
        Step step;
        step.kind = kind;
        step.at = at;
        step.removed.assign(removed);
        step.inserted.assign(inserted);
        step.anchor = anchor;
        step.caret = caret;
        fBytes += step.Bytes();
        fUndo.push_back(std::move(step));
    }
    fOpen = kind != Kind::kOther;
    Trim();
}

void EditHistory::Trim() {
    while (fBytes > fByteLimit && fUndo.size() > 1) {
        fBytes -= fUndo.front().Bytes();
        fUndo.pop_front();
    }
}

bool EditHistory::Undo(TextBuffer& buffer, Change* change) {
    if (fUndo.empty())
        return false;
    Step step = std::move(fUndo.back());
    fUndo.pop_back();
    // The step now on top is an older one, and typing after an undo must not grow it.
    fOpen = false;
    const int32 at = buffer.Clamp(step.at);
    // Erasing first frees room under the buffer's byte limit for the text that goes back in.
    const int32 erased = buffer.Erase(at, at + int32(step.inserted.size()));
    const int32 restored = buffer.Insert(at, step.removed);
    buffer.Select(step.anchor, step.caret);
    if (change != nullptr)
        *change = Change{at, erased, restored};
    // fBytes stays as it is, since it counts both lists.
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
    if (change != nullptr)
        *change = Change{at, erased, put};
    fUndo.push_back(std::move(step));
    return true;
}
