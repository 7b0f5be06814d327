#pragma once

#include "elements/RecordField.h"

#include <vector>

// One text for one target: the record field fixes the page, the target and its kind.
struct FieldWrite {
    RecordField field;
    const char* text;

    const RecordFieldTarget& Target() const { return TargetOf(field); }
};

// What the main window does with a message code.
struct SelectionOutcome {
    enum class Kind {
        Ignore, // "bx00": the code of the data fields and of the About button
        Fill,   // an element with a record: write `writes` in order
        PassOn, // anything else: the window's default handling
    };

    Kind kind = Kind::PassOn;
    std::vector<FieldWrite> writes; // the 26 writes of a fill, in record order

    bool IsIgnore() const { return kind == Kind::Ignore; }
    bool IsFill() const { return kind == Kind::Fill; }
    bool IsPassOn() const { return kind == Kind::PassOn; }
};
