/*
 * Turns a message code into an outcome by two lookups, code to ordinal and then ordinal to record.
 * A miss in either leaves the default PassOn: "bx03" decodes to 3, finds no record and is passed
 * on.
 */
#include "elements/DispatchSelection.h"

#include "elements/ElementRecord.h"
#include "elements/SelectionCode.h"

SelectionOutcome DispatchSelection(std::uint32_t code) {
    SelectionOutcome outcome;
    const std::optional<int> ordinal = OrdinalOfSelectionCode(code);
    if (!ordinal)
        return outcome;
    if (*ordinal == kNoElementOrdinal) {
        outcome.kind = SelectionOutcome::Kind::Ignore;
        return outcome;
    }
    const ElementRecord* record = FindElementRecord(*ordinal);
    if (record == nullptr)
        return outcome;
    outcome.kind = SelectionOutcome::Kind::Fill;
    outcome.writes.reserve(kRecordFieldCount);
    for (const RecordFieldTarget& target : kRecordFieldTargets)
        outcome.writes.push_back({target.field, record->Text(target.field)});
    return outcome;
}
