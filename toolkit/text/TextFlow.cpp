#include "toolkit/text/TextFlow.h"

#include "toolkit/render/FontMetrics.h"
#include "toolkit/render/Painter.h"

#include <algorithm>
#include <cmath>

namespace {

// Big enough that a page of ordinary text is one block, small enough that laying out a
// block again after a keystroke costs well under a millisecond.
constexpr int32 kBlockBytes = 2048;

} // namespace

TextFlow::TextFlow() = default;
TextFlow::~TextFlow() = default;

std::unique_ptr<TextLayout> TextFlow::NewLayout() const {
    auto layout = std::make_unique<TextLayout>();
    layout->SetFont(fFont);
    layout->SetWidth(fWidth);
    layout->SetWordWrap(fWrap);
    layout->SetAlignment(fAlign);
    layout->SetTabWidth(fTabWidth);
    return layout;
}

void TextFlow::Invalidate() {
    for (Block& b : fBlocks) {
        b.layout->SetFont(fFont);
        b.layout->SetWidth(fWidth);
        b.layout->SetWordWrap(fWrap);
        b.layout->SetAlignment(fAlign);
        b.layout->SetTabWidth(fTabWidth);
    }
    fMeasured = false;
}

void TextFlow::SetFont(const FontChoice& font) {
    if (font == fFont)
        return;
    fFont = font;
    Invalidate();
}

void TextFlow::SetWidth(float width) {
    if (width == fWidth)
        return;
    fWidth = width;
    Invalidate();
}

void TextFlow::SetWordWrap(bool wrap) {
    if (wrap == fWrap)
        return;
    fWrap = wrap;
    Invalidate();
}

void TextFlow::SetAlignment(alignment align) {
    if (align == fAlign)
        return;
    fAlign = align;
    Invalidate();
}

void TextFlow::SetTabWidth(float pixels) {
    if (pixels == fTabWidth)
        return;
    fTabWidth = pixels;
    Invalidate();
}

float TextFlow::TabWidth() const {
    if (fTabWidth > 0)
        return fTabWidth;
    return 4 * FontMetrics::StringWidth(fFont, " ");
}

int32 TextFlow::LayoutLength(const Block& block) const {
    bool feed = block.length > 0 && (*fText)[size_t(block.start + block.length - 1)] == '\n';
    return feed ? block.length - 1 : block.length;
}

int32 TextFlow::Local(const Block& block, int32 offset) const {
    return std::clamp(offset - block.start, 0, LayoutLength(block));
}

// Cuts [from, to) of the text into blocks after line feeds. `atEnd` says that `to` is
// the end of the text, which always has a last block without a line feed (empty when
// the text ends in one).
void TextFlow::Split(int32 from, int32 to, bool atEnd, std::vector<Block>& out) const {
    const std::string& text = *fText;
    int32 p = from;
    while (p < to) {
        // A paragraph longer than a block is not cut, so a block may be longer.
        int32 cut = to;
        if (to - p > kBlockBytes) {
            size_t feed = text.find('\n', size_t(p + kBlockBytes - 1));
            if (feed != std::string::npos && int32(feed) < to)
                cut = int32(feed) + 1;
        }
        Block b;
        b.start = p;
        b.length = cut - p;
        b.layout = NewLayout();
        b.layout->SetText(std::string_view(text).substr(size_t(p), size_t(LayoutLength(b))));
        out.push_back(std::move(b));
        p = cut;
    }
    if (atEnd && (from == to || text[size_t(to - 1)] == '\n')) {
        Block b;
        b.start = to;
        b.layout = NewLayout();
        out.push_back(std::move(b));
    }
}

void TextFlow::SetText(const std::string& text) {
    fText = &text;
    fBlocks.clear();
    Split(0, int32(text.size()), true, fBlocks);
    fMeasured = false;
}

void TextFlow::Edit(const std::string& text, int32 from, int32 removed, int32 inserted) {
    if (fText != &text || fBlocks.empty()) {
        SetText(text);
        return;
    }
    // Old coordinates until the blocks are replaced.
    size_t a = BlockForOffset(from);
    size_t b = BlockForOffset(from + removed);
    int32 delta = inserted - removed;
    int32 regionStart = fBlocks[a].start;
    int32 regionEnd = fBlocks[b].start + fBlocks[b].length + delta;
    bool atEnd = b + 1 == fBlocks.size();
    std::vector<Block> fresh;
    Split(regionStart, regionEnd, atEnd, fresh);
    for (size_t i = b + 1; i < fBlocks.size(); ++i)
        fBlocks[i].start += delta;
    fBlocks.erase(fBlocks.begin() + long(a), fBlocks.begin() + long(b) + 1);
    fBlocks.insert(fBlocks.begin() + long(a), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    fMeasured = false;
}

void TextFlow::Measure() const {
    if (fMeasured)
        return;
    float top = 0;
    int32 line = 0;
    for (const Block& b : fBlocks) {
        b.top = top;
        b.firstLine = line;
        // An empty layout may report no height, yet it shows one line (the caret's).
        int32 lines = b.layout->CountLines();
        TextLayout::Line last = b.layout->LineAt(lines - 1);
        top += std::max(b.layout->Height(), last.top + std::max(last.height, LineHeight()));
        line += lines;
    }
    fHeight = top;
    fLineCount = line;
    fMeasured = true;
}

size_t TextFlow::BlockForOffset(int32 offset) const {
    auto it = std::upper_bound(fBlocks.begin(), fBlocks.end(), offset,
                               [](int32 o, const Block& b) { return o < b.start; });
    return it == fBlocks.begin() ? 0 : size_t(it - fBlocks.begin()) - 1;
}

size_t TextFlow::BlockForLine(int32 line) const {
    Measure();
    auto it = std::upper_bound(fBlocks.begin(), fBlocks.end(), line,
                               [](int32 l, const Block& b) { return l < b.firstLine; });
    return it == fBlocks.begin() ? 0 : size_t(it - fBlocks.begin()) - 1;
}

size_t TextFlow::BlockForY(float y) const {
    Measure();
    auto it = std::upper_bound(fBlocks.begin(), fBlocks.end(), y,
                               [](float v, const Block& b) { return v < b.top; });
    return it == fBlocks.begin() ? 0 : size_t(it - fBlocks.begin()) - 1;
}

int32 TextFlow::CountLines() const {
    Measure();
    return fLineCount;
}

TextLayout::Line TextFlow::LineAt(int32 index) const {
    index = std::clamp(index, 0, CountLines() - 1);
    const Block& b = fBlocks[BlockForLine(index)];
    TextLayout::Line line = b.layout->LineAt(index - b.firstLine);
    line.start += b.start;
    line.end += b.start;
    line.top += b.top;
    return line;
}

int32 TextFlow::LineForOffset(int32 offset) const {
    Measure();
    const Block& b = fBlocks[BlockForOffset(offset)];
    return b.firstLine + b.layout->LineForOffset(Local(b, offset));
}

int32 TextFlow::LineForY(float y) const {
    const Block& b = fBlocks[BlockForY(y)];
    return b.firstLine + b.layout->LineForY(y - b.top);
}

float TextFlow::Height() const {
    Measure();
    return fHeight;
}

float TextFlow::Width() const {
    float widest = 0;
    for (const Block& b : fBlocks)
        widest = std::max(widest, b.layout->Width());
    return widest;
}

float TextFlow::LineHeight() const {
    FontMetrics::Heights h = FontMetrics::HeightsOf(fFont);
    return std::ceil(h.ascent + h.descent);
}

int32 TextFlow::OffsetAt(BPoint point) const {
    const Block& b = fBlocks[BlockForY(point.y)];
    return b.start + b.layout->OffsetAt(BPoint(point.x, point.y - b.top));
}

BPoint TextFlow::PointAt(int32 offset, float* lineHeight) const {
    Measure();
    const Block& b = fBlocks[BlockForOffset(offset)];
    BPoint p = b.layout->PointAt(Local(b, offset), lineHeight);
    return BPoint(p.x, p.y + b.top);
}

BRect TextFlow::CaretRect(int32 offset) const {
    Measure();
    const Block& b = fBlocks[BlockForOffset(offset)];
    return b.layout->CaretRect(Local(b, offset)).OffsetByCopy(0, b.top);
}

std::vector<BRect> TextFlow::SelectionRects(int32 from, int32 to) const {
    std::vector<BRect> rects;
    if (from > to)
        std::swap(from, to);
    if (from == to)
        return rects;
    Measure();
    for (size_t i = BlockForOffset(from); i < fBlocks.size(); ++i) {
        const Block& b = fBlocks[i];
        if (b.start >= to)
            break;
        int32 len = LayoutLength(b);
        // The block's own line feed is not in its layout; selecting it stretches the
        // highlight of the block's last line to the edge, as within a block.
        int32 localTo = to - b.start;
        int32 layoutTo = std::min(localTo, len);
        int32 layoutFrom = Local(b, from);
        for (BRect r : b.layout->SelectionRects(layoutFrom, layoutTo))
            rects.push_back(r.OffsetByCopy(0, b.top));
        if (len < b.length && localTo > len && from - b.start <= len) {
            TextLayout::Line last = b.layout->LineAt(b.layout->CountLines() - 1);
            float x0 = last.left + last.width;
            float x1 = std::max(fWidth, x0 + FontMetrics::StringWidth(fFont, " "));
            rects.emplace_back(x0, last.top + b.top, x1 - 1, last.top + b.top + last.height - 1);
        }
    }
    return rects;
}

void TextFlow::Draw(Painter& painter, BPoint origin, rgb_color textColor, int32 selectionFrom,
                    int32 selectionTo, rgb_color selectionColor) const {
    BRect clip = painter.ClipRect();
    if (!clip.IsValid() || fBlocks.empty())
        return;
    Measure();
    if (selectionFrom > selectionTo)
        std::swap(selectionFrom, selectionTo);
    size_t first = BlockForY(clip.top - origin.y);
    for (size_t i = first; i < fBlocks.size(); ++i) {
        const Block& b = fBlocks[i];
        if (origin.y + b.top > clip.bottom)
            break;
        // Highlights of this block's line feed are drawn here; the rest by the layout.
        int32 len = LayoutLength(b);
        if (len < b.length && selectionFrom <= b.start + len && selectionTo > b.start + len) {
            for (BRect r : SelectionRects(b.start + len, b.start + len + 1))
                painter.FillRect(r.OffsetByCopy(origin), selectionColor);
        }
        int32 from = Local(b, selectionFrom), to = Local(b, selectionTo);
        b.layout->Draw(painter, BPoint(origin.x, origin.y + b.top), textColor, from, to,
                       selectionColor);
    }
}
