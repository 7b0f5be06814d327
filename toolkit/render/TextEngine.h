#pragma once

// Internal to toolkit/render and the text layout in toolkit/text: the one place that
// holds Pango's objects. Nothing else includes it.

#include "toolkit/render/FontChoice.h"

#include <pango/pangocairo.h>

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// Pango, fontconfig and the glyph caches behind them are shared by every window thread,
// so every use goes through one lock. Measuring and drawing use the same context and
// font options, which is what makes a measured width equal to the drawn one.
class TextEngine {
public:
    static TextEngine& Default();

    // Held around every call into Pango.
    std::mutex& Mutex() { return fMutex; }

    // The following need Mutex() held.
    PangoContext* Context() const { return fContext; }
    const PangoFontDescription* Description(const FontChoice& font);
    // A layout for one-line measuring and drawing in `font`, shared; its text is
    // whatever the last caller set.
    PangoLayout* ScratchLayout(const FontChoice& font);
    // A one-line layout of already sanitized text in `font`, ready to draw. Short texts
    // keep a layout of their own, shaped once: controls draw the same labels at every
    // redraw. Longer ones come in the scratch layout. Valid until the next call.
    PangoLayout* LineLayout(const FontChoice& font, const std::string& sanitized);
    // Ascent and descent of a one-line layout in `font`, in pixels, measured once.
    void LineHeights(const FontChoice& font, float* ascent, float* descent);
    // The advance of already sanitized text, remembered for short strings: controls
    // measure the same labels at every redraw.
    float Advance(const FontChoice& font, const std::string& sanitized);

    // Makes `utf8` safe for Pango without moving any byte: each byte that is not part
    // of a well-formed character, and each NUL, becomes '?', and a carriage return
    // becomes a blank (only a line feed ends a line here).
    static std::string Sanitize(std::string_view utf8);

    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

private:
    TextEngine();
    ~TextEngine() = default; // lives for the whole process

    struct Entry {
        FontChoice font;
        PangoFontDescription* description = nullptr;
        PangoLayout* layout = nullptr;
        float ascent = -1; // below 0 until measured
        float descent = 0;
        std::unordered_map<std::string, float> advances;
        std::unordered_map<std::string, PangoLayout*> lines; // owned
    };
    Entry& EntryFor(const FontChoice& font);

    std::mutex fMutex;
    PangoFontMap* fFontMap = nullptr;
    PangoContext* fContext = nullptr;
    std::deque<Entry> fEntries; // a deque, so an entry stays put as others are added
};
