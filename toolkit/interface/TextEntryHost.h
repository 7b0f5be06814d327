#pragma once

#include "toolkit/support/SupportDefs.h"

// What a one-line entry field asks of the control it belongs to. A text view with a host
// keeps to one line and hands Enter, Tab, its changes and its focus to the host; the
// view itself knows nothing of labels, messages or invoking.
class TextEntryHost {
public:
    virtual ~TextEntryHost() = default;

    // Enter: the edit is done.
    virtual void EntryCommitted() = 0;
    // The user changed the text.
    virtual void EntryModified() = 0;
    virtual void EntryFocusChanged(bool focused) = 0;
    // Tab or Shift+Tab: the host moves the focus on.
    virtual void EntryTabbed(const char* bytes, int32 numBytes) = 0;
    // A disabled host's entry draws its text in the disabled colour.
    virtual bool EntryEnabled() const = 0;
};
