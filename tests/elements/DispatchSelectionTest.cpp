#include "elements/DispatchSelection.h"
#include "elements/ElementRecord.h"
#include "elements/SelectionCode.h"

#include <gtest/gtest.h>

namespace {

TEST(DispatchSelection, NoElementCodeIsIgnored) {
    const SelectionOutcome outcome = DispatchSelection(SelectionCodeFor(0));
    EXPECT_TRUE(outcome.IsIgnore());
    EXPECT_TRUE(outcome.writes.empty());
}

TEST(DispatchSelection, ElementsWithRecordsFillAllTargetsInRecordOrder) {
    for (int ordinal : {1, 2}) {
        const SelectionOutcome outcome = DispatchSelection(SelectionCodeFor(ordinal));
        ASSERT_TRUE(outcome.IsFill()) << ordinal;
        ASSERT_EQ(outcome.writes.size(), kRecordFieldCount);
        const ElementRecord* record = FindElementRecord(ordinal);
        for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
            EXPECT_EQ(static_cast<std::size_t>(outcome.writes[i].field), i);
            EXPECT_STREQ(outcome.writes[i].text, record->Text(outcome.writes[i].field));
        }
    }
    EXPECT_STREQ(DispatchSelection(SelectionCodeFor(2)).writes[0].text, "He");
}

TEST(DispatchSelection, EverythingElseIsPassedOn) {
    for (int ordinal = 3; ordinal <= 112; ++ordinal)
        EXPECT_TRUE(DispatchSelection(SelectionCodeFor(ordinal)).IsPassOn()) << ordinal;
    for (std::uint32_t code : {0u, 0x62303939u /* b099 */, 0x62313133u /* b113 */,
                               0x62783061u /* bx0a */, 0x5f515251u /* _QRQ */})
        EXPECT_TRUE(DispatchSelection(code).IsPassOn()) << std::hex << code;
}

TEST(DispatchSelection, TargetsMatchThePages) {
    struct Case {
        RecordField field;
        int page;
        const char* label;
        TextArea area;
    };
    const Case cases[] = {
        {RecordField::symbol, kPageGeneral, "symbol:", TextArea::None},
        {RecordField::description, kPageGeneral, nullptr, TextArea::Description},
        {RecordField::elementaryGroup, kPageGeneral, "elementary group:", TextArea::None},
        {RecordField::isotopeMass, kPagePhysical, "most stable isotope mass: ", TextArea::None},
        {RecordField::normalDensity, kPagePhysical, "normal density (300K) :", TextArea::None},
        {RecordField::boilingPoint, kPageThermodynamical, "boiling point:", TextArea::None},
        {RecordField::meltingPoint, kPageThermodynamical, "melting point:", TextArea::None},
        {RecordField::firstIonizationEnergy, kPageElectronic,
         "first ionization energy:", TextArea::None},
        {RecordField::atomicRadius, kPageNuclear, "atomic radius:", TextArea::None},
        {RecordField::isotopes, kPageNuclear, nullptr, TextArea::Isotopes},
    };
    for (const Case& c : cases) {
        const RecordFieldTarget& t = TargetOf(c.field);
        EXPECT_EQ(t.field, c.field);
        EXPECT_EQ(t.pageIndex, c.page) << t.fieldName;
        EXPECT_EQ(t.area, c.area) << t.fieldName;
        EXPECT_EQ(t.kind, c.label ? TargetKind::DataField : TargetKind::TextArea);
        if (c.label) {
            EXPECT_STREQ(t.label, c.label);
        }
    }
    int areas = 0;
    for (const RecordFieldTarget& t : kRecordFieldTargets)
        areas += t.kind == TargetKind::TextArea;
    EXPECT_EQ(areas, 2);
}

} // namespace
