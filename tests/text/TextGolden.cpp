/*
 * Reads the stored picture, compares it within a tolerance of 2 and turns the outcome into a gtest
 * result, or in update mode writes the picture and skips the comparison.
 */
#include "tests/text/TextGolden.h"

#include "toolkit/render/PixelDiff.h"
#include "toolkit/render/PngFile.h"

#include <cstdlib>

::testing::AssertionResult MatchesTextGolden(const Canvas& actual, const std::string& name) {
    const std::string path = std::string(ATOMARIUM_TEXT_GOLDEN_DIR) + "/" + name + ".png";
    // Only the variable's presence counts: set to "0" it still selects writing.
    if (std::getenv("ATOMARIUM_UPDATE_GOLDENS") != nullptr) {
        if (PngFile::Write(actual, path) != B_OK)
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    Canvas expected;
    if (PngFile::Read(path, &expected) != B_OK)
        return ::testing::AssertionFailure() << "no golden " << path;
    PixelDiff::Result diff = PixelDiff::Compare(expected, actual, 2);
    if (diff.Matches())
        return ::testing::AssertionSuccess();
    const std::string out = name + "-actual.png";
    // The test fails whether or not these two pictures can be written.
    PngFile::Write(actual, out);
    PngFile::Write(PixelDiff::Visualize(expected, actual, 2), name + "-diff.png");
    return ::testing::AssertionFailure()
           << name << ": " << diff.differing << " pixels differ (largest " << diff.maxDelta
           << "); see " << out << " in the test's working directory";
}
