/*
 * Compares a rendered canvas with a stored PNG and, on a mismatch, writes the actual picture and a
 * difference picture for inspection. With ATOMARIUM_UPDATE_GOLDENS set to exactly "1" it writes
 * the canvas as the new golden instead and succeeds without comparing anything.
 */
#include "Golden.h"

#include "toolkit/render/PixelDiff.h"
#include "toolkit/render/PngFile.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Text is anti-aliased by the machine's FreeType; allow small differences in its edges.
constexpr int kChannelTolerance = 24;
constexpr double kAllowedShare = 0.005;

} // namespace

::testing::AssertionResult MatchesGolden(const Canvas& canvas, const std::string& name) {
    const std::string golden = std::string(ATOMARIUM_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("ATOMARIUM_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        if (PngFile::Write(canvas, golden) != B_OK)
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    Canvas expected;
    if (status_t s = PngFile::Read(golden, &expected); s != B_OK)
        return ::testing::AssertionFailure() << "no golden " << golden << " (status " << s
                                             << "); make it with ATOMARIUM_UPDATE_GOLDENS=1";
    PixelDiff::Result r = PixelDiff::Compare(expected, canvas, kChannelTolerance);
    // The share is cut down to whole pixels: 20000 pixels allow 100 to differ, but 150 give 0.75
    // and so allow none.
    int allowed = int(r.total * kAllowedShare);
    if (r.Matches(allowed))
        return ::testing::AssertionSuccess();
    std::filesystem::create_directories(ATOMARIUM_GOLDEN_OUT);
    const std::string actual = std::string(ATOMARIUM_GOLDEN_OUT) + "/" + name + ".png";
    const std::string diff = std::string(ATOMARIUM_GOLDEN_OUT) + "/" + name + ".diff.png";
    PngFile::Write(canvas, actual);
    // The picture is made with the same tolerance as the comparison, so that it is judged by the
    // same threshold as the count in the message.
    PngFile::Write(PixelDiff::Visualize(expected, canvas, kChannelTolerance), diff);
    return ::testing::AssertionFailure()
           << name << ": " << (r.sameSize ? "" : "size differs; ") << r.differing
           << " pixels differ (allowed " << allowed << ", largest channel difference " << r.maxDelta
           << "); see " << actual << " and " << diff;
}
