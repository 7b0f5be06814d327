/*
 * Measures text through the shared TextEngine, cleaning any string first and then holding the
 * engine's mutex until the result is read.
 */
#include "toolkit/render/FontMetrics.h"

#include "toolkit/render/TextEngine.h"

void FontMetrics::StartLoading() {
    (void)TextEngine::Default();
}

FontMetrics::Heights FontMetrics::HeightsOf(const FontChoice& font) {
    TextEngine& engine = TextEngine::Default();
    std::lock_guard lock(engine.Mutex());
    Heights h;
    engine.LineHeights(font, &h.ascent, &h.descent);
    // Zero whatever the font, not just for the interface fonts.
    h.leading = 0;
    return h;
}

float FontMetrics::StringWidth(const FontChoice& font, std::string_view utf8) {
    if (utf8.empty())
        return 0;
    std::string text = TextEngine::Sanitize(utf8);
    TextEngine& engine = TextEngine::Default();
    std::lock_guard lock(engine.Mutex());
    return engine.Advance(font, text);
}

int FontMetrics::MissingGlyphs(const FontChoice& font, std::string_view utf8) {
    if (utf8.empty())
        return 0;
    std::string text = TextEngine::Sanitize(utf8);
    TextEngine& engine = TextEngine::Default();
    std::lock_guard lock(engine.Mutex());
    // The layout stays the engine's: it is not released here, and the lock must last until the
    // count is read.
    PangoLayout* layout = engine.ScratchLayout(font);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return pango_layout_get_unknown_glyphs_count(layout);
}
