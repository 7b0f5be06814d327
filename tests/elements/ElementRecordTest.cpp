/*
 * Compares the built-in records of hydrogen and helium, ordinals 1 and 2, with the expected texts
 * and with literals written out here. The first test covers every row of the expected table; the
 * later ones pin the lookup's limits, the lengths of the long texts and single spellings that are
 * easily "corrected" by mistake.
 */
#include "elements/ElementRecord.h"
#include "tests/ExpectedTexts.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Building a std::string from null is undefined, so a missing text becomes a visible marker and
// fails the comparison with a readable message.
std::string Shown(const char* text) {
    return text != nullptr ? text : "<null>";
}

// Each text, read by its member and by its record field, is the element's data letter
// for letter; the long texts whole.
TEST(ElementRecord, HoldsTheElementDataLetterForLetter) {
    for (int ordinal : {1, 2}) {
        const ElementRecord* record = FindElementRecord(ordinal);
        ASSERT_NE(record, nullptr) << ordinal;
        for (const expected::RecordText& row : expected::kRecordTexts) {
            SCOPED_TRACE(std::string(row.name) + (ordinal == 1 ? " of hydrogen" : " of helium"));
            // Both ways to a text are checked, the member directly and the lookup by field, so a
            // lookup that returns a neighbouring member is caught.
            EXPECT_EQ(Shown(record->*row.member), row.For(ordinal));
            EXPECT_EQ(Shown(record->Text(row.field)), row.For(ordinal));
        }
    }
}

TEST(ElementRecord, OnlyHydrogenAndHeliumHaveRecords) {
    EXPECT_STREQ(FindElementRecord(1)->name, "Hydrogen");
    EXPECT_STREQ(FindElementRecord(2)->name, "Helium");
    // Covers both sides of the valid pair, 0 and 3, and also a negative ordinal and the end of the
    // element table, 112 and 113.
    for (int ordinal : {0, 3, 57, 112, 113, -1})
        EXPECT_EQ(FindElementRecord(ordinal), nullptr) << ordinal;
}

TEST(ElementRecord, EveryTextIsPresentAndNonEmpty) {
    for (int ordinal : {1, 2})
        for (const RecordFieldTarget& t : kRecordFieldTargets) {
            const char* text = FindElementRecord(ordinal)->Text(t.field);
            // Must stop the test on null, because strlen below would read through it.
            ASSERT_NE(text, nullptr) << t.fieldName;
            EXPECT_GT(std::strlen(text), 0u) << t.fieldName;
        }
}

TEST(ElementRecord, LongTextsKeepEveryCharacter) {
    const ElementRecord& h = *FindElementRecord(1);
    const ElementRecord& he = *FindElementRecord(2);
    // Lengths count blanks, tabs and line feeds, so a trimmed or reflowed text fails even where it
    // looks the same.
    EXPECT_EQ(std::strlen(h.description), 248u);
    EXPECT_EQ(std::strlen(he.description), 421u);
    EXPECT_EQ(std::strlen(h.isotopes), 110u);
    EXPECT_EQ(std::strlen(he.isotopes), 78u);

    EXPECT_EQ(std::string(h.isotopes),
              "nominal mass |accurate mass |natural abundance |\n"
              "1H \t\t   1.00782504 \t   99.985% \n2H \t\t   2.01410178 \t   0.015%");
    EXPECT_EQ(std::string(he.isotopes), "nominal mass |accurate mass |natural abundance |\n"
                                        " \t\t \t\t more data next time \n ");
    // A blank stands before every line feed of the descriptions.
    for (const char* d : {h.description, he.description})
        for (const char* p = std::strchr(d, '\n'); p; p = std::strchr(p + 1, '\n'))
            EXPECT_EQ(p[-1], ' ');
    EXPECT_NE(std::string(h.description).find("Greek \"hydro\" and \"genes\""), std::string::npos);
    // The last ten characters, from offset 411 of 421, show that the end is not cut off.
    EXPECT_EQ(std::string(he.description).substr(std::strlen(he.description) - 10), "lloon. :-)");
}

TEST(ElementRecord, LiteralDetails) {
    const ElementRecord& h = *FindElementRecord(1);
    const ElementRecord& he = *FindElementRecord(2);
    // The comma is part of the data, while other numbers here have a point.
    EXPECT_STREQ(he.normalDensity, "0,1787");
    EXPECT_STREQ(he.latinName, he.name);
    EXPECT_STREQ(h.latinName, "Hydrogenium");
    EXPECT_STREQ(he.elementaryGroup, "Noble Gases");
    EXPECT_STREQ(h.electronConfiguration, "1s(1)");
    EXPECT_STREQ(he.boilingPoint, "4.2150");
    EXPECT_STREQ(h.meltingPoint, "14.01");
    EXPECT_STREQ(h.acidBaseProperty, "weak amphoteric");
    EXPECT_STREQ(h.Text(RecordField::firstIonizationEnergy), "13.598");
    EXPECT_STREQ(he.Text(RecordField::atomicRadius), "0.49");
}

} // namespace
