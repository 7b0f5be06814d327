/*
 * Checks how the desktop's scale is worked out, in three layers. FromSettings turns the texts of
 * GDK_SCALE and Xft.dpi into a scale, XftDpi picks the dpi text out of an X resource string, and
 * FromEnvironment joins both with the process environment. The first two run over tables whose row
 * names become the test names; the last changes GDK_SCALE for the whole process and puts it back.
 */
#include "toolkit/display/DesktopScale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct ScaleCase {
    const char* name;
    // nullopt means the setting is absent, while an empty text means it is there with nothing in
    // it.
    std::optional<std::string_view> gdkScale;
    std::optional<std::string_view> xftDpi;
    double scale;
};

class DesktopScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(DesktopScaleTest, ComesFromGdkScaleElseXftDpi) {
    const ScaleCase& c = GetParam();
    // Exact comparison of doubles works because the expected values are written as the same
    // 120ths: 191.5 / 96 * 120 = 239.375, which rounds to 239 / 120.
    EXPECT_EQ(DesktopScale::FromSettings(c.gdkScale, c.xftDpi).Value(), c.scale);
}

// A dpi counts as dpi / 96, held between 1 and 3: 48 gives 0.5 and so 1, 480 gives 5 and so 3.
// Text that is no finite number gives 1, which is why 1e400, too large for a double, differs from
// the long row of nines, which is merely large and gives 3.
const ScaleCase kCases[] = {
    {"NothingSet", std::nullopt, std::nullopt, 1},
    {"Dpi96", std::nullopt, "96", 1},
    {"Dpi192", std::nullopt, "192", 2},
    {"Dpi288", std::nullopt, "288", 3},
    // Fractional desktop scales, to the nearest 1/120.
    {"Dpi120", std::nullopt, "120", 1.25},
    {"Dpi144", std::nullopt, "144", 1.5},
    {"Dpi168", std::nullopt, "168", 1.75},
    {"Dpi191Point5", std::nullopt, "191.5", 239 / 120.0},
    {"Dpi100", std::nullopt, "100", 125 / 120.0},
    {"Dpi264", std::nullopt, "264", 2.75},
    {"DpiSpacedAround", std::nullopt, "  192\t", 2},
    {"DpiBelowOne", std::nullopt, "48", 1},
    {"DpiZero", std::nullopt, "0", 1},
    {"DpiNegative", std::nullopt, "-192", 1},
    {"DpiAboveThree", std::nullopt, "480", 3},
    {"DpiHuge", std::nullopt, "1e400", 1},
    {"DpiEnormousDigits", std::nullopt, "99999999999999999999999999", 3},
    {"DpiGarbage", std::nullopt, "lots", 1},
    {"DpiTrailingGarbage", std::nullopt, "192dpi", 1},
    {"DpiEmpty", std::nullopt, "", 1},
    {"DpiDecimalComma", std::nullopt, "192,0", 1},
    {"DpiNotANumber", std::nullopt, "nan", 1},
    {"DpiInfinite", std::nullopt, "inf", 1},
    {"GdkScaleTwo", "2", std::nullopt, 2},
    {"GdkScaleThree", "3", std::nullopt, 3},
    {"GdkScaleWinsOverDpi", "1", "192", 1},
    {"GdkScaleWinsUpward", "3", "96", 3},
    // GDK_SCALE is whole to the toolkits that read it.
    {"GdkScaleFractional", "1.6", "96", 2},
    {"GdkScaleFractionalDown", "1.4", "144", 1},
    {"GdkScaleAboveThree", "4", std::nullopt, 3},
    {"GdkScaleZero", "0", "192", 1},
    // Set but unreadable still decides: the desktop asked for something, not for Xft.dpi.
    {"GdkScaleGarbageStillWins", "big", "192", 1},
    // Set but blank counts as not set.
    {"GdkScaleBlankFallsBack", " ", "192", 2},
    {"GdkScaleEmptyFallsBack", "", "288", 3},
};

INSTANTIATE_TEST_SUITE_P(Settings, DesktopScaleTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                             // googletest accepts only letters, digits and underscores here, and
                             // each name once per suite, hence spellings like Dpi191Point5.
                             return std::string(info.param.name);
                         });

struct ResourceCase {
    const char* name;
    std::string_view resources;
    // nullopt when no line has the entry, but an empty text when the entry is there without a
    // value.
    std::optional<std::string> dpi;
};

class XftDpiTest : public testing::TestWithParam<ResourceCase> {};

TEST_P(XftDpiTest, FindsTheEntryInTheResources) {
    const ResourceCase& c = GetParam();
    EXPECT_EQ(DesktopScale::XftDpi(c.resources), c.dpi);
}

// The name has to match as a whole, so a longer name, a prefix or a wildcard does not count.
// Blanks and a carriage return around the value are dropped, and the value stays text for
// FromSettings to read.
const ResourceCase kResources[] = {
    {"Empty", "", std::nullopt},
    {"AsXrdbWritesIt", "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n",
     "192"},
    {"LastLineWithoutNewline", "Xft.hinting:\t1\nXft.dpi:\t288", "288"},
    {"SpacesAroundNameAndValue", "  Xft.dpi  :   144  \n", "144"},
    {"LastEntryWins", "Xft.dpi:\t96\nXft.dpi:\t192\n", "192"},
    {"OtherDpiNamesAreNotIt", "Xft.dpiX:\t192\nfoo.Xft.dpi:\t192\n*dpi:\t192\n", std::nullopt},
    {"CommentedOut", "!Xft.dpi:\t192\n", std::nullopt},
    {"NoColon", "Xft.dpi 192\n", std::nullopt},
    {"EmptyValue", "Xft.dpi:\n", ""},
    {"CarriageReturns", "Xft.dpi:\t192\r\n", "192"},
};

INSTANTIATE_TEST_SUITE_P(Resources, XftDpiTest, testing::ValuesIn(kResources),
                         [](const testing::TestParamInfo<ResourceCase>& info) {
                             return std::string(info.param.name);
                         });

// The environment's GDK_SCALE goes before the resources; without it the resources decide.
TEST(DesktopScaleEnvironment, GdkScaleFromTheEnvironmentGoesBeforeTheResources) {
    const char* saved = std::getenv("GDK_SCALE");
    // Copied, because the pointer from getenv may no longer hold the old value once the variable
    // is changed.
    const std::optional<std::string> restore =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    const std::string_view resources = "Xft.antialias:\t1\nXft.dpi:\t192\n";

    // Cleared first, so that a value from the session running the tests cannot decide the result.
    unsetenv("GDK_SCALE");
    EXPECT_EQ(DesktopScale::FromEnvironment(resources), 2);
    EXPECT_EQ(DesktopScale::FromEnvironment(""), 1);
    setenv("GDK_SCALE", "3", 1);
    EXPECT_EQ(DesktopScale::FromEnvironment(resources), 3);
    // The resources alone would give 2, so this shows that an explicit 1 is obeyed and not taken
    // for unset.
    setenv("GDK_SCALE", "1", 1);
    EXPECT_EQ(DesktopScale::FromEnvironment(resources), 1);

    // Reached even after a failed check, since the checks above are EXPECT and do not leave the
    // test early.
    if (restore)
        setenv("GDK_SCALE", restore->c_str(), 1);
    else
        unsetenv("GDK_SCALE");
}

} // namespace
