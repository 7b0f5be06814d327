#pragma once

#include "toolkit/render/FontChoice.h"

#include <cstddef>
#include <string_view>

// Measures text exactly as Painter::DrawString and TextLayout draw it: the same Pango
// context, the same font options, so a measured width is the drawn advance. Safe to call
// from any thread.
class FontMetrics {
public:
    struct Heights {
        float ascent = 0;  // pixels from the top of a line to its baseline
        float descent = 0; // pixels from the baseline to the bottom of the line
        float leading = 0; // extra space between lines; 0 for the interface fonts
    };

    // Starts the text engine. Fontconfig then reads its configuration and caches in a
    // thread of its own, so a program that calls this first has its fonts ready sooner.
    static void StartLoading();

    static Heights HeightsOf(const FontChoice& font);
    // The advance of `utf8` in pixels. Invalid UTF-8 measures as '?' per bad byte.
    static float StringWidth(const FontChoice& font, std::string_view utf8);
    static float StringWidth(const FontChoice& font, const char* utf8, size_t length) {
        return StringWidth(font, std::string_view(utf8 ? utf8 : "", utf8 ? length : 0));
    }
    // How many characters of `utf8` no installed font has a glyph for: they are drawn as
    // boxes.
    static int MissingGlyphs(const FontChoice& font, std::string_view utf8);
};
