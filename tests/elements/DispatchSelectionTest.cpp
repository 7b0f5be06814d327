/*
 * Checks what DispatchSelection decides for a selection code: ignore it, fill in an element's
 * record, or pass it on. Codes come mostly from SelectionCodeFor, and the expected texts and page
 * layout from the tables in the expected namespace, so the dispatcher's targets are compared with
 * an independent description of the pages.
 */
#include "elements/DispatchSelection.h"
#include "elements/ElementRecord.h"
#include "elements/SelectionCode.h"
#include "tests/ExpectedTexts.h"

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
        // Stops the test on a wrong size, since the loop below indexes `writes` up to this count.
        ASSERT_EQ(outcome.writes.size(), kRecordFieldCount);
        for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
            const expected::RecordText& row = expected::kRecordTexts[i];
            EXPECT_EQ(outcome.writes[i].field, row.field) << i;
            EXPECT_STREQ(outcome.writes[i].text, row.For(ordinal)) << row.name;
        }
    }
}

TEST(DispatchSelection, EverythingElseIsPassedOn) {
    // Starts right after the two elements with records and runs to 112, the last ordinal that has
    // a code.
    for (int ordinal = 3; ordinal <= 112; ++ordinal)
        EXPECT_TRUE(DispatchSelection(SelectionCodeFor(ordinal)).IsPassOn()) << ordinal;
    // Values that are no element's code are passed on too, not ignored; only the code of ordinal 0
    // is ignored.
    for (std::uint32_t code : {0u, 0x62303939u /* b099 */, 0x62313133u /* b113 */,
                               0x62783061u /* bx0a */, 0x5f515251u /* _QRQ */})
        EXPECT_TRUE(DispatchSelection(code).IsPassOn()) << std::hex << code;
}

// Every record field is written into the one child of the pages that shows it: its
// page, and the field with that exact label or the text area.
TEST(DispatchSelection, TargetsMatchThePages) {
    // Counts how often the pages show each field, indexed by the field's enum value.
    int shown[kRecordFieldCount] = {};
    for (std::size_t page = 0; page < expected::kPages.size(); ++page) {
        for (const expected::PageChild& child : expected::kPages[page].children) {
            if (!child.fill)
                continue;
            const RecordFieldTarget& t = TargetOf(*child.fill);
            SCOPED_TRACE(expected::TextOf(*child.fill).name);
            ++shown[static_cast<int>(*child.fill)];
            EXPECT_EQ(t.field, *child.fill);
            EXPECT_EQ(t.pageIndex, int(page));
            if (child.kind == expected::ChildKind::Field) {
                EXPECT_EQ(t.kind, TargetKind::DataField);
                EXPECT_STREQ(t.label, child.text);
            } else {
                EXPECT_EQ(t.kind, TargetKind::TextArea);
                EXPECT_EQ(t.area, *child.fill == RecordField::description ? TextArea::Description
                                                                          : TextArea::Isotopes);
            }
        }
    }
    // A count of 0 means that no page shows the field, 2 that it has two places while TargetOf can
    // name only one.
    for (std::size_t i = 0; i < kRecordFieldCount; ++i)
        EXPECT_EQ(shown[i], 1) << expected::kRecordTexts[i].name;
}

} // namespace
