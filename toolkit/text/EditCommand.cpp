#include "toolkit/text/EditCommand.h"

#include "toolkit/support/InterfaceDefs.h"

namespace {

struct KeyEntry {
    uint8 key;
    EditCommand command;
};

// Keys that edit or move without a shortcut modifier; Shift extends the moves.
constexpr KeyEntry kKeys[] = {
    {B_LEFT_ARROW, EditCommand::kMoveLeft},
    {B_RIGHT_ARROW, EditCommand::kMoveRight},
    {B_UP_ARROW, EditCommand::kMoveUp},
    {B_DOWN_ARROW, EditCommand::kMoveDown},
    {B_PAGE_UP, EditCommand::kPageUp},
    {B_PAGE_DOWN, EditCommand::kPageDown},
    {B_HOME, EditCommand::kLineStart},
    {B_END, EditCommand::kLineEnd},
    {B_BACKSPACE, EditCommand::kDeleteBackward},
    {B_DELETE, EditCommand::kDeleteForward},
    {B_ENTER, EditCommand::kNewLine},
    {B_TAB, EditCommand::kTab},
};

struct ShortcutEntry {
    char character;
    int8 shift; // 1: only with Shift held, 0: only without, -1: either
    EditCommand command;
};

// Shortcuts with the shortcut key (Ctrl), by the key's Latin character.
constexpr ShortcutEntry kShortcuts[] = {
    {'a', -1, EditCommand::kSelectAll}, {'c', -1, EditCommand::kCopy}, {'x', -1, EditCommand::kCut},
    {'v', -1, EditCommand::kPaste},     {'z', 0, EditCommand::kUndo},  {'z', 1, EditCommand::kRedo},
    {'y', -1, EditCommand::kRedo},
};

} // namespace

EditKey EditCommandFor(const char* bytes, int32 numBytes, char shortcut, uint32 modifiers) {
    EditKey result;
    if (bytes == nullptr || numBytes <= 0)
        return result;
    const bool shift = (modifiers & B_SHIFT_KEY) != 0;
    if ((modifiers & B_COMMAND_KEY) != 0) {
        for (const ShortcutEntry& entry : kShortcuts) {
            if (entry.character == shortcut && (entry.shift < 0 || (entry.shift == 1) == shift)) {
                result.command = entry.command;
                return result;
            }
        }
        return result;
    }
    const auto first = static_cast<uint8>(bytes[0]);
    if ((modifiers & (B_CONTROL_KEY | B_OPTION_KEY)) != 0 && numBytes == 1 && first >= 0x20)
        return result; // a shortcut of some other kind, not text
    if (numBytes == 1) {
        for (const KeyEntry& entry : kKeys) {
            if (entry.key == first) {
                result.command = entry.command;
                result.extend = shift;
                return result;
            }
        }
        if (first < 0x20)
            return result; // Escape, function keys and the like: nothing to type
    }
    result.command = EditCommand::kType;
    return result;
}
