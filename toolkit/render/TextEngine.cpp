/*
 * Turns a font choice and a string into Pango layouts, widths and line heights, on one shared font
 * map and context. Each font gets an entry on first use, which holds its description, a scratch
 * layout and the results remembered for short texts. Text goes through Sanitize first, then to
 * Advance for its width or to LineLayout for drawing. None of these functions takes the lock, so
 * the caller holds Mutex() for as long as it uses a returned layout.
 */
#include "toolkit/render/TextEngine.h"

#include "toolkit/render/FontConfiguration.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>

TextEngine& TextEngine::Default() {
    // Never destroyed: window threads may still measure while the process exits.
    static TextEngine* engine = new TextEngine();
    return *engine;
}

TextEngine::TextEngine() {
    // Null leaves the font map on fontconfig's default configuration.
    FcConfig* pinned = FontConfiguration::Prepare();
    fFontMap = pango_cairo_font_map_new();
    if (pinned != nullptr) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fFontMap), pinned);
        FcConfigDestroy(pinned); // the font map holds its own reference
    }
    fContext = pango_font_map_create_context(fFontMap);
    // Fixed options, not the surface's, so every machine and every surface draws the
    // same pixels: grey anti-aliasing, hinted outlines and metrics whole pixels.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(fContext, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(fContext, 96);
    pango_context_set_round_glyph_positions(fContext, TRUE);
    pango_context_set_language(fContext, pango_language_from_string("en"));
}

// A linear search by font equality. Entries are never removed, so the description and scratch
// layout handed out stay valid for the life of the engine.
TextEngine::Entry& TextEngine::EntryFor(const FontChoice& font) {
    for (Entry& e : fEntries) {
        if (e.font == font)
            return e;
    }
    Entry& e = fEntries.emplace_back();
    e.font = font;
    e.description = pango_font_description_new();
    pango_font_description_set_family(e.description, font.family.c_str());
    pango_font_description_set_weight(e.description,
                                      font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(e.description, PANGO_STYLE_NORMAL);
    // An absolute size is in device units, so the context's resolution does not scale it. A size
    // of 12.5 pixels becomes 12.5 × 1024 = 12800.
    pango_font_description_set_absolute_size(e.description,
                                             std::lround(double(font.size) * PANGO_SCALE));
    e.layout = pango_layout_new(fContext);
    pango_layout_set_font_description(e.layout, e.description);
    // A line feed in the text then does not start a second line, so the extents are those of one
    // line.
    pango_layout_set_single_paragraph_mode(e.layout, TRUE);
    return e;
}

const PangoFontDescription* TextEngine::Description(const FontChoice& font) {
    return EntryFor(font).description;
}

PangoLayout* TextEngine::ScratchLayout(const FontChoice& font) {
    return EntryFor(font).layout;
}

PangoLayout* TextEngine::LineLayout(const FontChoice& font, const std::string& sanitized) {
    constexpr size_t kLongest = 64, kMostRemembered = 1024;
    Entry& e = EntryFor(font);
    // The limit counts bytes, not characters. The scratch layout returned here loses its text at
    // the next Advance miss or long LineLayout in the same font, so measure first and fetch the
    // layout last.
    if (sanitized.size() > kLongest) {
        pango_layout_set_text(e.layout, sanitized.data(), int(sanitized.size()));
        return e.layout;
    }
    if (auto it = e.lines.find(sanitized); it != e.lines.end())
        return it->second;
    // The 1025th distinct text empties the whole map, which holds the sole reference the engine
    // took to each layout.
    if (e.lines.size() >= kMostRemembered) {
        for (auto& [text, layout] : e.lines)
            g_object_unref(layout);
        e.lines.clear();
    }
    PangoLayout* layout = pango_layout_new(fContext);
    pango_layout_set_font_description(layout, e.description);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, sanitized.data(), int(sanitized.size()));
    e.lines.emplace(sanitized, layout);
    return layout;
}

float TextEngine::Advance(const FontChoice& font, const std::string& sanitized) {
    constexpr size_t kLongest = 64, kMostRemembered = 1024;
    Entry& e = EntryFor(font);
    if (sanitized.size() <= kLongest) {
        if (auto it = e.advances.find(sanitized); it != e.advances.end())
            return it->second;
    }
    // Reached only on a miss; a remembered advance leaves the scratch layout's text alone.
    pango_layout_set_text(e.layout, sanitized.data(), int(sanitized.size()));
    PangoRectangle logical;
    pango_layout_get_extents(e.layout, nullptr, &logical);
    float advance = float(logical.width) / PANGO_SCALE;
    if (sanitized.size() <= kLongest) {
        if (e.advances.size() >= kMostRemembered)
            e.advances.clear();
        e.advances.emplace(sanitized, advance);
    }
    return advance;
}

void TextEngine::LineHeights(const FontChoice& font, float* ascent, float* descent) {
    Entry& e = EntryFor(font);
    // The baseline is measured from the top of the layout: 11264 in a height of 14336 Pango units
    // gives ascent 11 and descent 3.
    if (e.ascent < 0) {
        // The line box of a real one-line layout, not the font's nominal metrics: that
        // is what drawing uses.
        pango_layout_set_text(e.layout, "", 0);
        PangoRectangle logical;
        pango_layout_get_extents(e.layout, nullptr, &logical);
        int baseline = pango_layout_get_baseline(e.layout);
        e.ascent = float(baseline) / PANGO_SCALE;
        e.descent = float(logical.height - baseline) / PANGO_SCALE;
    }
    *ascent = e.ascent;
    *descent = e.descent;
}

// The result has the input's length, so byte offsets into one hold for the other.
std::string TextEngine::Sanitize(std::string_view in) {
    std::string out(in);
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            if (c == 0)
                out[i] = '?';
            else if (c == '\r')
                out[i] = ' ';
            ++i;
            continue;
        }
        // Stays 0 for a stray continuation byte and for bytes that can't start a character, which
        // are then rejected.
        size_t len = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        if (c >= 0xc2 && c <= 0xdf) {
            len = 2;
            cp = c & 0x1f;
            min = 0x80;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3;
            cp = c & 0x0f;
            min = 0x800;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        }
        // The length test comes first, so a character cut off at the end is never read past.
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xc0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // The minimum rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800. Surrogates
        // and values past 0x10FFFF fail too.
        ok = ok && cp >= min && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
        if (!ok) {
            // Only the first byte is replaced, and scanning resumes at the next one: C3 28 becomes
            // "?(", keeping the valid parenthesis.
            out[i] = '?';
            ++i;
        } else {
            i += len;
        }
    }
    return out;
}
