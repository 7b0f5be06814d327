#pragma once

#include "toolkit/support/SupportDefs.h"

// What a key does in a text view, looked up in one table so that the keys of every text
// view and entry field are the same. The view decides what a command means where it is
// (an entry field hands Enter and Tab to its control; a read-only view only moves).
enum class EditCommand : uint8 {
    kNone, // not an editing key: the view passes it on
    kType, // the key's bytes are text
    kMoveLeft,
    kMoveRight,
    kMoveUp,
    kMoveDown,
    kPageUp,
    kPageDown,
    kLineStart,
    kLineEnd,
    kDeleteBackward,
    kDeleteForward,
    kNewLine,
    kTab,
    kSelectAll,
    kCopy,
    kCut,
    kPaste,
    kUndo,
    kRedo,
};

struct EditKey {
    EditCommand command = EditCommand::kNone;
    bool extend = false; // Shift held on a move: the selection grows or shrinks
};

// The command for a key press. `bytes` are the key's bytes, `shortcut` its character for
// matching shortcuts whatever the keyboard layout (lower-case ASCII, 0 when none), and
// `modifiers` the modifier keys held.
EditKey EditCommandFor(const char* bytes, int32 numBytes, char shortcut, uint32 modifiers);
