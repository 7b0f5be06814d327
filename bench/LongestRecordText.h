#pragma once

#include "elements/ElementRecord.h"
#include "elements/RecordField.h"

#include <string>

// The longest text the built-in records hold: the benchmarks' measure of a text that the
// program really shows.
inline std::string LongestRecordText() {
    std::string longest;
    for (int ordinal = 1; ordinal <= 2; ++ordinal) {
        const ElementRecord* record = FindElementRecord(ordinal);
        for (const RecordFieldTarget& target : kRecordFieldTargets) {
            const std::string text = record->Text(target.field);
            if (text.size() > longest.size())
                longest = text;
        }
    }
    return longest;
}
