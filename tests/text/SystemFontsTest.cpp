// The one test that draws with the user's fontconfig set-up, as the program does, rather
// than with the pinned fonts of every other test.

#include "toolkit/render/Canvas.h"
#include "toolkit/render/FontConfiguration.h"
#include "toolkit/render/FontMetrics.h"
#include "toolkit/render/Painter.h"
#include "toolkit/text/TextLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Before the first text is measured: the text engine reads the choice when it starts.
// The cache directory goes when the test program ends.
const struct CacheDirectory {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("system-fonts-" + std::to_string(getpid()));
    CacheDirectory() {
        unsetenv("ATOMARIUM_PINNED_FONTS");
        std::filesystem::create_directories(dir);
        setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    }
    ~CacheDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
} kCache;

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

int InkPixels(const Canvas& c) {
    int n = 0;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            n += c.PixelAt(x, y) != kWhite;
    return n;
}

// Every script draws with a glyph from whichever installed font has one (Han and Hangul
// from WenQuanYi, Arabic and Hebrew from DejaVu here), where the pinned fonts draw boxes.
TEST(SystemFonts, EveryScriptDrawsGlyphsNotBoxes) {
    ASSERT_FALSE(FontConfiguration::IsPinned());
    for (const char* text : {"\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",             // 한국어
                             "\xe6\xb0\xa2\xe6\xb0\xa6\xe5\x85\x83\xe7\xb4\xa0", // 氢氦元素
                             "\xd9\x87\xd9\x8a\xd8\xaf\xd8\xb1\xd9\x88\xd8\xac\xd9\x8a\xd9\x86 1",
                             "\xd7\x9e\xd7\x99\xd7\x9e\xd7\x9f 2"}) {
        EXPECT_EQ(FontMetrics::MissingGlyphs(FontChoice::Plain(), text), 0) << text;
        EXPECT_EQ(FontMetrics::MissingGlyphs(FontChoice::Bold(), text), 0) << text;
        TextLayout layout;
        layout.SetFont(FontChoice::Plain());
        layout.SetText(text);
        Canvas canvas(120, 16);
        canvas.Fill(kWhite);
        {
            Painter p(canvas);
            layout.Draw(p, BPoint(2, 1), kBlack);
        }
        EXPECT_GT(InkPixels(canvas), 20) << text;
        EXPECT_GT(layout.Width(), 10) << text;
    }
}

// Latin text is still drawn in the interface font, asked for by name, with the metrics the
// layouts were made for.
TEST(SystemFonts, InterfaceFontKeepsItsMetrics) {
    FontMetrics::Heights h = FontMetrics::HeightsOf(FontChoice::Plain());
    EXPECT_EQ(h.ascent, 10);
    EXPECT_EQ(h.descent, 3);
    EXPECT_EQ(FontMetrics::StringWidth(FontChoice::Plain(), "0"), 6);
    EXPECT_EQ(FontMetrics::StringWidth(FontChoice::Plain(), " "), 3);
    EXPECT_EQ(FontMetrics::HeightsOf(FontChoice::Bold()).ascent, 10);
}

// Starting the text engine leaves the environment and the user's cache alone.
TEST(SystemFonts, NothingIsWrittenAtStart) {
    EXPECT_GT(FontMetrics::StringWidth(FontChoice::Plain(), "Atomarium"), 0);
    EXPECT_EQ(std::getenv("FONTCONFIG_FILE"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(kCache.dir / "atomarium"));
}

} // namespace
