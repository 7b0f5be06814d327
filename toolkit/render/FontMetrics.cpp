#include "toolkit/render/FontMetrics.h"

#include "toolkit/render/TextEngine.h"

FontMetrics::Heights FontMetrics::HeightsOf(const FontSpec& font) {
    TextEngine& engine = TextEngine::Default();
    std::lock_guard lock(engine.Mutex());
    // The heights of a real one-line layout, not the font's nominal metrics: that is
    // the line box that drawing uses.
    PangoLayout* layout = engine.ScratchLayout(font);
    pango_layout_set_text(layout, "", 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    int baseline = pango_layout_get_baseline(layout);
    Heights h;
    h.ascent = float(baseline) / PANGO_SCALE;
    h.descent = float(logical.height - baseline) / PANGO_SCALE;
    h.leading = 0;
    return h;
}

float FontMetrics::StringWidth(const FontSpec& font, std::string_view utf8) {
    if (utf8.empty())
        return 0;
    std::string text = TextEngine::Sanitize(utf8);
    TextEngine& engine = TextEngine::Default();
    std::lock_guard lock(engine.Mutex());
    PangoLayout* layout = engine.ScratchLayout(font);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return float(logical.width) / PANGO_SCALE;
}
