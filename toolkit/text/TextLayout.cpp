#include "toolkit/text/TextLayout.h"

#include "toolkit/render/FontMetrics.h"
#include "toolkit/render/LookTable.h"
#include "toolkit/render/Painter.h"
#include "toolkit/render/PainterImpl.h"
#include "toolkit/render/TextEngine.h"

#include <algorithm>
#include <cmath>

struct TextLayout::Impl {
    std::string text;      // as set
    std::string sanitized; // what Pango sees: same length, same offsets
    FontChoice font;
    // Zero or less: no wrapping and no alignment. With wrap off, a positive width still aligns the
    // lines.
    float width = 0;
    bool wrap = true;
    alignment align = B_ALIGN_LEFT;
    float tabWidth = 0; // 0: four blanks
    float tabOrigin = 0;

    // The computed layout, valid while !dirty.
    mutable bool dirty = true;
    mutable PangoLayout* layout = nullptr;
    mutable std::vector<Line> lines;
    mutable std::vector<int32> stops; // cursor positions, ascending; always holds 0 and size
    // Where words start and end, ascending, as Pango finds them in every script.
    mutable std::vector<int32> wordStarts;
    mutable std::vector<int32> wordEnds;
    // Each line's left edge in Pango's coordinates, which cursor positions come in.
    mutable std::vector<int> pangoLeft;
    mutable std::vector<bool> rightToLeft; // each line's paragraph direction
    mutable bool anyRightToLeft = false;   // some run reads from the right
    mutable float height = 0;
    mutable float widest = 0;

    ~Impl() {
        if (layout) {
            std::lock_guard lock(TextEngine::Default().Mutex());
            g_object_unref(layout);
        }
    }

    float EffectiveTabWidth() const {
        if (tabWidth > 0)
            return tabWidth;
        return 4 * FontMetrics::StringWidth(font, " ");
    }

    void Ensure() const {
        if (!dirty)
            return;
        float tab = EffectiveTabWidth(); // locks on its own, so before the lock below
        std::lock_guard lock(TextEngine::Default().Mutex());
        BuildLocked(tab);
    }
    // Needs the engine's lock.
    void BuildLocked(float tab) const;
    // Pango ends a word at an underscore, where Unicode's word rules keep it inside
    // ("table_of" is one word, as an identifier reads): words take the underscores
    // beside them, and words that then touch become one.
    void JoinWordsAtUnderscores() const {
        std::vector<std::pair<int32, int32>> words;
        for (int32 from : wordStarts) {
            auto e = std::upper_bound(wordEnds.begin(), wordEnds.end(), from);
            if (e == wordEnds.end())
                break;
            int32 start = from, end = *e;
            while (start > 0 && sanitized[size_t(start) - 1] == '_')
                --start;
            while (size_t(end) < sanitized.size() && sanitized[size_t(end)] == '_')
                ++end;
            if (!words.empty() && start <= words.back().second)
                words.back().second = std::max(words.back().second, end);
            else
                words.emplace_back(start, end);
        }
        wordStarts.clear();
        wordEnds.clear();
        for (const auto& [start, end] : words) {
            wordStarts.push_back(start);
            wordEnds.push_back(end);
        }
    }
    PangoLayoutLine* PangoLine(int32 index) const {
        return pango_layout_get_line_readonly(layout, index);
    }
};

void TextLayout::Impl::BuildLocked(float tab) const {
    TextEngine& engine = TextEngine::Default();
    if (!layout) {
        layout = pango_layout_new(engine.Context());
        // Each paragraph reads in the direction of its first letter that has one, and
        // Pango orders the runs within it.
        pango_layout_set_auto_dir(layout, TRUE);
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    }
    pango_layout_set_font_description(layout, engine.Description(font));
    const int step = std::max(1, int(std::lround(tab)));
    PangoTabArray* tabs = nullptr;
    const int shift = int(std::lround(tabOrigin)) % step;
    if (shift == 0) {
        tabs = pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, step);
    } else {
        // The first stop is the line's next one; Pango repeats the last interval.
        tabs = pango_tab_array_new_with_positions(2, TRUE, PANGO_TAB_LEFT, step - shift,
                                                  PANGO_TAB_LEFT, 2 * step - shift);
    }
    pango_layout_set_tabs(layout, tabs);
    pango_tab_array_free(tabs);
    if (wrap && width > 0) {
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout, -1);
    }
    pango_layout_set_text(layout, sanitized.data(), int(sanitized.size()));

    lines.clear();
    pangoLeft.clear();
    rightToLeft.clear();
    anyRightToLeft = false;
    widest = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        Line line;
        line.start = pl->start_index;
        line.end = pl->start_index + pl->length;
        line.top = float(logical.y) / PANGO_SCALE;
        line.height = float(logical.height) / PANGO_SCALE;
        line.baseline = float(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE - line.top;
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(pl, nullptr, &lineLogical);
        line.width = float(lineLogical.width) / PANGO_SCALE;
        float room = width > 0 ? width - line.width : 0;
        alignment lineAlign = align;
        // In wrapped text a paragraph that reads from the right starts at the right, as
        // it does in a text editor; a one-line field keeps its alignment.
        if (wrap && pl->resolved_dir == PANGO_DIRECTION_RTL && align != B_ALIGN_CENTER) {
            lineAlign = align == B_ALIGN_RIGHT ? B_ALIGN_LEFT : B_ALIGN_RIGHT;
            // The caret at the start stands after the text: a pixel is kept for it.
            room -= 1;
        }
        if (room > 0 && lineAlign == B_ALIGN_CENTER)
            line.left = std::floor(room / 2);
        else if (room > 0 && lineAlign == B_ALIGN_RIGHT)
            line.left = std::floor(room);
        widest = std::max(widest, line.width);
        lines.push_back(line);
        pangoLeft.push_back(logical.x);
        rightToLeft.push_back(pl->resolved_dir == PANGO_DIRECTION_RTL);
        for (GSList* run = pl->runs; run != nullptr && !anyRightToLeft; run = run->next)
            anyRightToLeft =
                (static_cast<PangoGlyphItem*>(run->data)->item->analysis.level & 1) != 0;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    PangoRectangle all;
    pango_layout_get_extents(layout, nullptr, &all);
    height = float(all.height) / PANGO_SCALE;

    stops.clear();
    wordStarts.clear();
    wordEnds.clear();
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
    const char* base = sanitized.c_str();
    const char* p = base;
    for (int i = 0; i < count; ++i) {
        const auto at = int32(p - base);
        if (attrs[i].is_cursor_position)
            stops.push_back(at);
        if (attrs[i].is_word_start)
            wordStarts.push_back(at);
        if (attrs[i].is_word_end)
            wordEnds.push_back(at);
        if (*p)
            p = g_utf8_next_char(p);
    }
    JoinWordsAtUnderscores();
    if (stops.empty() || stops.front() != 0)
        stops.insert(stops.begin(), 0);
    if (stops.back() != int32(sanitized.size()))
        stops.push_back(int32(sanitized.size()));
    dirty = false;
}

TextLayout::TextLayout() : fImpl(std::make_unique<Impl>()) {}
TextLayout::~TextLayout() = default;

void TextLayout::SetText(std::string_view utf8) {
    // An equal value keeps the computed layout; the other setters do the same.
    if (utf8 == fImpl->text)
        return;
    fImpl->text.assign(utf8);
    fImpl->sanitized = TextEngine::Sanitize(utf8);
    fImpl->dirty = true;
}

const std::string& TextLayout::Text() const {
    return fImpl->text;
}

void TextLayout::SetFont(const FontChoice& font) {
    if (font == fImpl->font)
        return;
    fImpl->font = font;
    fImpl->dirty = true;
}

const FontChoice& TextLayout::Font() const {
    return fImpl->font;
}

void TextLayout::SetWidth(float width) {
    if (width == fImpl->width)
        return;
    fImpl->width = width;
    fImpl->dirty = true;
}

float TextLayout::LayoutWidth() const {
    return fImpl->width;
}

void TextLayout::SetWordWrap(bool wrap) {
    if (wrap == fImpl->wrap)
        return;
    fImpl->wrap = wrap;
    fImpl->dirty = true;
}

void TextLayout::SetAlignment(alignment align) {
    if (align == fImpl->align)
        return;
    fImpl->align = align;
    fImpl->dirty = true;
}

void TextLayout::SetTabWidth(float pixels) {
    if (pixels == fImpl->tabWidth)
        return;
    fImpl->tabWidth = pixels;
    fImpl->dirty = true;
}

// x is where the lines start on the tab grid, so a piece set to the right of another meets the
// same stops as if both were one line.
void TextLayout::SetTabOrigin(float x) {
    if (x == fImpl->tabOrigin)
        return;
    fImpl->tabOrigin = x;
    fImpl->dirty = true;
}

// Needs no layout, but an unset width is measured from the font, which takes the engine's lock, so
// do not call it with that lock held.
float TextLayout::TabWidth() const {
    return fImpl->EffectiveTabWidth();
}

int32 TextLayout::CountLines() const {
    fImpl->Ensure();
    return int32(fImpl->lines.size());
}

TextLayout::Line TextLayout::LineAt(int32 index) const {
    fImpl->Ensure();
    index = std::clamp(index, int32(0), int32(fImpl->lines.size()) - 1);
    return fImpl->lines[size_t(index)];
}

// Finds the last line that starts at or before the offset. A wrap point is the end of one line and
// the start of the next, and counts as the next.
int32 TextLayout::LineForOffset(int32 offset) const {
    fImpl->Ensure();
    const auto& lines = fImpl->lines;
    auto it = std::upper_bound(lines.begin(), lines.end(), offset,
                               [](int32 o, const Line& l) { return o < l.start; });
    return it == lines.begin() ? 0 : int32(it - lines.begin()) - 1;
}

// A point above the text gives the first line, one below it the last.
int32 TextLayout::LineForY(float y) const {
    fImpl->Ensure();
    const auto& lines = fImpl->lines;
    auto it = std::upper_bound(lines.begin(), lines.end(), y,
                               [](float v, const Line& l) { return v < l.top; });
    return it == lines.begin() ? 0 : int32(it - lines.begin()) - 1;
}

float TextLayout::Height() const {
    fImpl->Ensure();
    return fImpl->height;
}

float TextLayout::Width() const {
    fImpl->Ensure();
    return fImpl->widest;
}

// Clamps to the text, then rounds down to a cursor stop so that no caret lands inside a character:
// with stops 0, 2 and 3, offset 1 becomes 0. Since the first stop is 0, there is one to step back
// to.
int32 TextLayout::ValidOffset(int32 offset) const {
    fImpl->Ensure();
    const auto& stops = fImpl->stops;
    offset = std::clamp(offset, int32(0), stops.back());
    auto it = std::upper_bound(stops.begin(), stops.end(), offset);
    return *(it - 1);
}

int32 TextLayout::NextOffset(int32 offset) const {
    fImpl->Ensure();
    const auto& stops = fImpl->stops;
    auto it = std::upper_bound(stops.begin(), stops.end(), offset);
    return it == stops.end() ? stops.back() : *it;
}

// The last stop strictly before the offset; from inside a character that is the character's own
// start.
int32 TextLayout::PreviousOffset(int32 offset) const {
    fImpl->Ensure();
    const auto& stops = fImpl->stops;
    auto it = std::lower_bound(stops.begin(), stops.end(), offset);
    return it == stops.begin() ? 0 : *(it - 1);
}

int32 TextLayout::OffsetAt(BPoint point) const {
    fImpl->Ensure();
    int32 index = LineForY(point.y);
    const Line& line = fImpl->lines[size_t(index)];
    int byteIndex = 0, trailing = 0;
    {
        std::lock_guard lock(TextEngine::Default().Mutex());
        // Pango counts x from the line's own left edge, so the alignment shift comes off first.
        pango_layout_line_x_to_index(fImpl->PangoLine(index),
                                     int(std::lround((point.x - line.left) * PANGO_SCALE)),
                                     &byteIndex, &trailing);
    }
    int32 offset = byteIndex;
    // `trailing` counts the characters of the cluster the point is past the middle of.
    for (int i = 0; i < trailing; ++i)
        offset = NextOffset(offset);
    // Past the end of a wrapped line the caret stays on that line: before the wrap
    // point's blank, not at the start of the next line.
    if (offset > line.end)
        offset = line.end;
    // At a wrap the next line starts just where this one ends; after a line feed it starts a byte
    // later and the offset stays. If "foo bar" wraps after its blank, the lines are 0 to 4 and 4
    // to 7. A click far right on the first gives 4, which PointAt would show on the second line,
    // so 3 is returned.
    if (offset == line.end && offset > line.start && index + 1 < int32(fImpl->lines.size()) &&
        fImpl->lines[size_t(index) + 1].start == line.end) {
        char last = fImpl->sanitized[size_t(line.end) - 1];
        if (last == ' ' || last == '\t')
            offset = line.end - 1;
    }
    return ValidOffset(offset);
}

BPoint TextLayout::PointAt(int32 offset, float* lineHeight) const {
    fImpl->Ensure();
    offset = ValidOffset(offset);
    int32 index = LineForOffset(offset);
    const Line& line = fImpl->lines[size_t(index)];
    PangoRectangle strong;
    {
        // The strong cursor: where a character of the paragraph's direction would go,
        // which is where the caret shows where two directions meet.
        std::lock_guard lock(TextEngine::Default().Mutex());
        pango_layout_get_cursor_pos(fImpl->layout, offset, &strong, nullptr);
    }
    const int x = strong.x - fImpl->pangoLeft[size_t(index)];
    if (lineHeight)
        *lineHeight = line.height;
    return BPoint(line.left + std::floor(float(x) / PANGO_SCALE), line.top);
}

int32 TextLayout::VisualMove(int32 offset, int direction) const {
    fImpl->Ensure();
    offset = ValidOffset(offset);
    if (!fImpl->anyRightToLeft) {
        // Everything reads from the left: the shown order is the text's. Pango's visual
        // move maps the whole line each time, which a long line cannot afford at every
        // key.
        if (direction < 0)
            return offset == 0 ? -1 : PreviousOffset(offset);
        return offset == fImpl->stops.back() ? INT32_MAX : NextOffset(offset);
    }
    int index = 0, trailing = 0;
    {
        std::lock_guard lock(TextEngine::Default().Mutex());
        pango_layout_move_cursor_visually(fImpl->layout, TRUE, offset, 0, direction < 0 ? -1 : 1,
                                          &index, &trailing);
    }
    if (index < 0)
        return -1;
    if (index == G_MAXINT)
        return INT32_MAX;
    int32 moved = index;
    for (int i = 0; i < trailing; ++i)
        moved = NextOffset(moved);
    return ValidOffset(moved);
}

bool TextLayout::WordAt(int32 offset, int32* start, int32* end) const {
    fImpl->Ensure();
    const auto& starts = fImpl->wordStarts;
    const auto& ends = fImpl->wordEnds;
    auto s = std::upper_bound(starts.begin(), starts.end(), offset);
    if (s == starts.begin())
        return false;
    const int32 from = *(s - 1);
    auto e = std::upper_bound(ends.begin(), ends.end(), from);
    if (e == ends.end() || *e <= offset)
        return false;
    *start = from;
    *end = *e;
    return true;
}

BRect TextLayout::CaretRect(int32 offset) const {
    float h = 0;
    BPoint p = PointAt(offset, &h);
    return BRect(p.x, p.y, p.x, p.y + h - 1);
}

std::vector<BRect> TextLayout::SelectionRects(int32 from, int32 to) const {
    std::vector<BRect> rects;
    fImpl->Ensure();
    from = ValidOffset(from);
    to = ValidOffset(to);
    if (from > to)
        std::swap(from, to);
    if (from == to)
        return rects;
    const float blank = FontMetrics::StringWidth(fImpl->font, " "); // locks: before the lock
    std::lock_guard lock(TextEngine::Default().Mutex());
    const auto& lines = fImpl->lines;
    const int32 size = int32(fImpl->sanitized.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        int32 nextStart = i + 1 < lines.size() ? lines[i + 1].start : size;
        if (to <= line.start || from >= std::max(nextStart, line.end + 1))
            continue;
        float bottom = line.top + line.height - 1;
        int32 a = std::max(from, line.start), b = std::min(to, line.end);
        if (a < b) {
            int* ranges = nullptr;
            int n = 0;
            pango_layout_line_get_x_ranges(fImpl->PangoLine(int32(i)), a, b, &ranges, &n);
            // The ranges come in the layout's coordinates, the line's own offset in them.
            const int shift = fImpl->pangoLeft[i];
            for (int k = 0; k < n; ++k) {
                float x0 = std::floor(float(ranges[2 * k] - shift) / PANGO_SCALE) + line.left;
                float x1 = std::ceil(float(ranges[2 * k + 1] - shift) / PANGO_SCALE) + line.left;
                if (x1 > x0)
                    rects.emplace_back(x0, line.top, x1 - 1, bottom);
            }
            g_free(ranges);
        }
        // The line feed (or wrap point) after the line is selected: run to the edge.
        bool feedSelected = to > line.end && from <= line.end && nextStart > line.end;
        if (feedSelected) {
            // After the line's end: at its right, or at its left when it reads from the
            // right.
            float x0 = line.left + line.width;
            float x1 = std::max(fImpl->width, x0 + blank);
            if (fImpl->rightToLeft[i]) {
                x1 = line.left;
                x0 = std::min(0.0f, x1 - blank);
            }
            if (x1 > x0)
                rects.emplace_back(x0, line.top, x1 - 1, bottom);
        }
    }
    return rects;
}

void TextLayout::Draw(Painter& painter, BPoint origin, rgb_color textColor, int32 selectionFrom,
                      int32 selectionTo, rgb_color selectionColor) const {
    fImpl->Ensure();
    BRect clip = painter.ClipRect();
    if (!clip.IsValid())
        return;
    clip.OffsetBy(-origin.x, -origin.y);
    if (selectionFrom != selectionTo) {
        if (selectionColor.alpha == 0)
            selectionColor = LookTable::Classic().selection;
        for (BRect r : SelectionRects(selectionFrom, selectionTo)) {
            if (r.Intersects(clip))
                painter.FillRect(r.OffsetByCopy(origin), selectionColor);
        }
    }
    int ox = int(std::floor(origin.x + 0.5f)), oy = int(std::floor(origin.y + 0.5f));
    cairo_t* cr = painter.fImpl->cr;
    std::lock_guard lock(TextEngine::Default().Mutex());
    cairo_set_source_rgba(cr, textColor.red / 255.0, textColor.green / 255.0,
                          textColor.blue / 255.0, textColor.alpha / 255.0);
    const auto& lines = fImpl->lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.top > clip.bottom || line.top + line.height - 1 < clip.top)
            continue;
        if (line.end == line.start)
            continue;
        painter.fImpl->MoveToPixel(ox + line.left, oy + line.top + line.baseline);
        pango_cairo_show_layout_line(cr, fImpl->PangoLine(int32(i)));
        cairo_new_path(cr);
    }
}
