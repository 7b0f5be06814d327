/*
 * Checks that pixels survive being written to a PNG file and read back, that bad input is reported
 * with the right status, and that PixelDiff counts differences as its tolerance says. The file
 * tests work in a temporary directory that the fixture creates before a test and removes after it.
 */
#include "toolkit/render/Canvas.h"
#include "toolkit/render/PixelDiff.h"
#include "toolkit/render/PngFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class PngTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture can run at the same time
        // in separate processes without removing each other's files.
        dir =
            std::filesystem::temp_directory_path() /
            ("atomarium-png-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

TEST_F(PngTest, WriteThenReadGivesTheSamePixels) {
    Canvas c(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            c.SetPixel(x, y, make_color(uint8(x * 36), uint8(y * 60), uint8(x * y * 7)));
    ASSERT_EQ(PngFile::Write(c, Path("a.png")), B_OK);
    Canvas back;
    ASSERT_EQ(PngFile::Read(Path("a.png"), &back), B_OK);
    PixelDiff::Result r = PixelDiff::Compare(c, back, 0);
    EXPECT_TRUE(r.Matches()) << r.differing;
    EXPECT_EQ(r.total, 35);
}

TEST_F(PngTest, RawPixelsWithAWiderStride) {
    // Two rows of 2 pixels, stored 3 pixels apart.
    std::vector<uint32> raw = {0x00ff0000, 0x0000ff00, 0xdeadbeef, 0x000000ff, 0x00ffffff, 0};
    // The stride is in bytes: 12 is three pixels of four. The third value in a row is padding, and
    // must not turn up in the image.
    ASSERT_EQ(PngFile::Write(reinterpret_cast<const uint8*>(raw.data()), 2, 2, 12, Path("r.png")),
              B_OK);
    Canvas back;
    ASSERT_EQ(PngFile::Read(Path("r.png"), &back), B_OK);
    ASSERT_EQ(back.Width(), 2);
    EXPECT_EQ(back.PixelAt(0, 0), make_color(255, 0, 0));
    EXPECT_EQ(back.PixelAt(1, 0), make_color(0, 255, 0));
    EXPECT_EQ(back.PixelAt(0, 1), make_color(0, 0, 255));
    EXPECT_EQ(back.PixelAt(1, 1), make_color(255, 255, 255));
    EXPECT_EQ(PngFile::Write(nullptr, 2, 2, 8, Path("x.png")), B_BAD_VALUE);
    // A row of 2 pixels needs 8 bytes, so a stride of 4 would make the rows overlap.
    EXPECT_EQ(PngFile::Write(reinterpret_cast<const uint8*>(raw.data()), 2, 2, 4, Path("x.png")),
              B_BAD_VALUE)
        << "a stride shorter than a row";
}

TEST_F(PngTest, MissingOrBrokenFilesAreReported) {
    Canvas c;
    EXPECT_EQ(PngFile::Read(Path("none.png"), &c), B_ENTRY_NOT_FOUND);
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before it is read.
    std::ofstream(Path("bad.png")) << "not a png";
    EXPECT_EQ(PngFile::Read(Path("bad.png"), &c), B_BAD_VALUE);
    EXPECT_EQ(PngFile::Write(Canvas(2, 2), Path("no-such-dir/x.png")), B_ERROR);
}

TEST(PixelDiffTest, CountsPixelsBeyondTheTolerance) {
    Canvas a(4, 1), b(4, 1);
    a.Fill(make_color(100, 100, 100));
    b.Fill(make_color(100, 100, 100));
    b.SetPixel(0, 0, make_color(110, 100, 100));
    b.SetPixel(1, 0, make_color(100, 100, 140));
    struct Case {
        int tolerance, differing;
    } cases[] = {{0, 2}, {9, 2}, {10, 1}, {40, 0}};
    // The first pixel is off by 10 and the second by 40. A difference equal to the tolerance still
    // passes, so at 10 one pixel counts and at 40 none; maxDelta is 40 regardless of the
    // tolerance.
    for (const Case& c : cases) {
        PixelDiff::Result r = PixelDiff::Compare(a, b, c.tolerance);
        EXPECT_EQ(r.differing, c.differing) << c.tolerance;
        EXPECT_EQ(r.maxDelta, 40);
    }
    // Different sizes do not match, however generous the tolerance and the number of pixels
    // allowed to differ.
    EXPECT_FALSE(PixelDiff::Compare(a, Canvas(4, 2), 255).Matches(100));
    Canvas v = PixelDiff::Visualize(a, b, 10);
    EXPECT_EQ(v.PixelAt(1, 0).red, 255);
    EXPECT_LT(v.PixelAt(0, 0).red, 50);
}

} // namespace
