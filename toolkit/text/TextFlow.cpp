#include "toolkit/text/TextFlow.h"

#include "toolkit/render/FontMetrics.h"
#include "toolkit/render/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A paragraph up to kMaxChunkBytes is one chunk; a longer one is cut about every
// kChunkBytes. Laying out a chunk again after a keystroke costs well under a millisecond.
constexpr int32 kChunkBytes = 2048;
constexpr int32 kMaxChunkBytes = 4096;
// An edit that leaves a chunk smaller than this joins it with the next one.
constexpr int32 kMinChunkBytes = 512;
// Layouts kept at once: enough for every chunk in view and the caret's, few enough that
// the text, not its layouts, is what a long text costs in memory.
constexpr int32 kKeptLayouts = 24;
// How much text an answer lays out to be exact; beyond it, it answers from estimates.
constexpr int32 kAnswerBudget = 64 * 1024;

bool IsContinuation(char c) {
    return (static_cast<uint8>(c) & 0xc0) == 0x80;
}

} // namespace

TextFlow::TextFlow() = default;
TextFlow::~TextFlow() = default;

std::unique_ptr<TextLayout> TextFlow::NewLayout(bool solo) const {
    auto layout = std::make_unique<TextLayout>();
    layout->SetFont(fFont);
    // A piece of a longer line is placed and aligned by the flow, not by its layout.
    layout->SetWidth(solo || Wrapping() ? fWidth : 0);
    layout->SetWordWrap(fWrap);
    layout->SetAlignment(solo || Wrapping() ? fAlign : B_ALIGN_LEFT);
    layout->SetTabWidth(fTabWidth);
    return layout;
}

void TextFlow::Rebuild() {
    fChunks.clear();
    fKept = 0;
    fMeasuredWidth = fMeasuredBytes = 0;
    if (fText != nullptr)
        Split(0, int32(fText->size()), true, fChunks);
    fPlaced = false;
}

void TextFlow::SetFont(const FontChoice& font) {
    if (font == fFont)
        return;
    fFont = font;
    fSampleAdvance = 0;
    fLineHeight = -1;
    Rebuild();
}

void TextFlow::SetWidth(float width) {
    if (width == fWidth)
        return;
    fWidth = width;
    Rebuild();
}

void TextFlow::SetWordWrap(bool wrap) {
    if (wrap == fWrap)
        return;
    fWrap = wrap;
    Rebuild();
}

void TextFlow::SetAlignment(alignment align) {
    if (align == fAlign)
        return;
    fAlign = align;
    Rebuild();
}

void TextFlow::SetTabWidth(float pixels) {
    if (pixels == fTabWidth)
        return;
    fTabWidth = pixels;
    Rebuild();
}

float TextFlow::TabWidth() const {
    if (fTabWidth > 0)
        return fTabWidth;
    return 4 * FontMetrics::StringWidth(fFont, " ");
}

// ---------------------------------------------------------------------------------
// Chunks.

bool TextFlow::StartsParagraph(const Chunk& chunk) const {
    return chunk.start == 0 || (*fText)[size_t(chunk.start - 1)] == '\n';
}

bool TextFlow::EndsParagraph(const Chunk& chunk) const {
    int32 end = chunk.start + chunk.length;
    return end == int32(fText->size()) || (end > 0 && (*fText)[size_t(end - 1)] == '\n');
}

int32 TextFlow::LayoutLength(const Chunk& chunk) const {
    bool feed = chunk.length > 0 && (*fText)[size_t(chunk.start + chunk.length - 1)] == '\n';
    return feed ? chunk.length - 1 : chunk.length;
}

int32 TextFlow::Local(const Chunk& chunk, int32 offset) const {
    return std::clamp(offset - chunk.start, 0, LayoutLength(chunk));
}

int32 TextFlow::ParagraphEnd(int32 offset) const {
    // A long paragraph is asked about again and again as it is laid out piece by piece:
    // the last answer holds for every offset between the last question and it.
    if (offset >= fFeedFrom && offset <= fFeedAt)
        return fFeedAt;
    const void* feed = std::memchr(fText->data() + offset, '\n', fText->size() - size_t(offset));
    fFeedFrom = offset;
    fFeedAt = feed == nullptr ? int32(fText->size())
                              : int32(static_cast<const char*>(feed) - fText->data());
    return fFeedAt;
}

// Where a chunk of a long unwrapped line that starts at `p` ends: after a blank in the
// second half of a chunk's length whose neighbours' widths add up (no kerning across
// the cut), else between two characters.
int32 TextFlow::CutAfter(int32 p, int32 contentEnd) const {
    const std::string& text = *fText;
    int32 target = std::min(p + kChunkBytes, contentEnd);
    for (int32 q = target; q > p + kChunkBytes / 2; --q) {
        if (text[size_t(q - 1)] != ' ' || text[size_t(q)] == ' ' || text[size_t(q)] == '\t')
            continue;
        int32 next = q + 1;
        while (next < contentEnd && IsContinuation(text[size_t(next)]))
            ++next;
        std::string_view pair(text.data() + q - 1, size_t(next - q + 1));
        float joined = FontMetrics::StringWidth(fFont, pair);
        float apart = FontMetrics::StringWidth(fFont, pair.substr(0, 1)) +
                      FontMetrics::StringWidth(fFont, pair.substr(1));
        if (joined == apart)
            return q;
    }
    int32 q = target;
    while (q > p + 1 && IsContinuation(text[size_t(q)]))
        --q;
    return q;
}

// Short wrapped paragraphs after the one that starts at `start` and ends at `end` join its
// chunk while they all fit in a chunk's length, up to `limit`: every paragraph starts a
// line, and one layout for several of them costs less than one for each.
int32 TextFlow::GroupParagraphs(int32 start, int32 end, int32 limit) const {
    while (end < limit) {
        const int32 contentEnd = std::min(ParagraphEnd(end), limit);
        const int32 next = contentEnd < limit ? contentEnd + 1 : limit;
        if (next - start > kChunkBytes || next == end)
            break;
        end = next;
    }
    return end;
}

// Cuts [from, to) of the text into chunks: unwrapped at every line feed and long
// paragraphs at CutAfter; wrapped, short paragraphs together, and a long paragraph whole
// until Reflow cuts it at line starts. `atEnd` says that `to` is the end of the text, which always
// has a last chunk without a line feed (empty when the text ends in one).
void TextFlow::Split(int32 from, int32 to, bool atEnd, std::vector<Chunk>& out,
                     bool mayHoldTabs) const {
    const std::string& text = *fText;
    auto holdsTab = [&](int32 start, int32 length) {
        return mayHoldTabs && std::memchr(text.data() + start, '\t', size_t(length)) != nullptr;
    };
    int32 p = from;
    while (p < to) {
        int32 contentEnd = std::min(ParagraphEnd(p), to);
        int32 paragraphEnd = contentEnd < to ? contentEnd + 1 : to;
        if (Wrapping()) {
            Chunk c;
            c.start = p;
            c.length = GroupParagraphs(p, paragraphEnd, to) - p;
            c.tab = holdsTab(p, c.length);
            p += c.length;
            out.push_back(std::move(c));
            continue;
        }
        while (p < paragraphEnd) {
            int32 cut = paragraphEnd;
            if (!Wrapping() && contentEnd - p > kMaxChunkBytes)
                cut = CutAfter(p, contentEnd);
            Chunk c;
            c.start = p;
            c.length = cut - p;
            c.tab = holdsTab(p, cut - p);
            out.push_back(std::move(c));
            p = cut;
        }
    }
    if (atEnd && (from == to || text[size_t(to - 1)] == '\n')) {
        Chunk c;
        c.start = to;
        out.push_back(std::move(c));
    }
}

void TextFlow::SetText(const std::string& text) {
    fText = &text;
    ForgetParagraphEnd();
    Rebuild();
}

void TextFlow::Edit(const std::string& text, int32 from, int32 removed, int32 inserted) {
    if (fText != &text || fChunks.empty()) {
        SetText(text);
        return;
    }
    // The last paragraph end found holds on when the edit stands wholly before it and
    // after the question, and puts in no line feed (the bytes it removed had none).
    const bool feedIn = std::memchr(text.data() + from, '\n', size_t(inserted)) != nullptr;
    if (from >= fFeedFrom && from + removed <= fFeedAt && !feedIn)
        fFeedAt += inserted - removed;
    else if (from <= fFeedAt)
        ForgetParagraphEnd();
    // Old coordinates until the chunks are replaced; the text before `from` and after
    // the edit is as it was, so the paragraph tests below may read the new text.
    size_t a = BlockForOffset(from);
    size_t b = BlockForOffset(from + removed);
    const int32 delta = inserted - removed;
    auto endOf = [&](size_t i) { return fChunks[i].start + fChunks[i].length; };
    if (Wrapping()) {
        // The first word of a chunk may now fit on the line before, the last of the
        // chunk before.
        if (a > 0 && !StartsParagraph(fChunks[a]))
            --a;
    } else {
        // A chunk that an edit made small joins the next piece of its line.
        while (endOf(b) + delta - fChunks[a].start < kMinChunkBytes && b + 1 < fChunks.size() &&
               fChunks[b].length > 0 && (*fText)[size_t(endOf(b) + delta - 1)] != '\n')
            ++b;
    }
    const int32 regionStart = fChunks[a].start;
    const int32 regionEnd = endOf(b) + delta;
    const bool atEnd = b + 1 == fChunks.size();
    // The new pieces hold a tab only where the old ones or the inserted text did: a long
    // paragraph is not searched again for one at every key.
    bool tabs = std::memchr(text.data() + from, '\t', size_t(inserted)) != nullptr;
    for (size_t i = a; i <= b && !tabs; ++i)
        tabs = fChunks[i].tab;
    std::vector<Chunk> fresh;
    Split(regionStart, regionEnd, atEnd, fresh, tabs);
    bool sameParagraph =
        Wrapping() && !atEnd && regionEnd > 0 && (*fText)[size_t(regionEnd - 1)] != '\n';
    for (size_t i = b + 1; i < fChunks.size(); ++i) {
        Chunk& c = fChunks[i];
        c.start += delta;
        if (sameParagraph) {
            // Laid out from a start the new flow may not reach.
            if (c.exact)
                c.stale = true;
            c.exact = false;
            sameParagraph = !EndsParagraph(c);
        }
    }
    for (size_t i = a; i <= b; ++i)
        DropLayout(fChunks[i]);
    fChunks.erase(fChunks.begin() + long(a), fChunks.begin() + long(b) + 1);
    fChunks.insert(fChunks.begin() + long(a), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    fPlaced = false;
}

// ---------------------------------------------------------------------------------
// Layouts and measuring.

void TextFlow::DropLayout(Chunk& chunk) const {
    if (chunk.layout) {
        chunk.layout.reset();
        --fKept;
    }
}

TextLayout& TextFlow::LayoutOf(size_t index) const {
    Chunk& c = fChunks[index];
    const bool solo = Wrapping() || (StartsParagraph(c) && EndsParagraph(c));
    const float origin = c.tab && !solo ? c.lineX : 0;
    if (c.layout && (c.solo != solo || c.tabOrigin != origin))
        DropLayout(c);
    if (!c.layout) {
        c.layout = NewLayout(solo);
        c.layout->SetTabOrigin(origin);
        c.layout->SetText(
            std::string_view(*fText).substr(size_t(c.start), size_t(LayoutLength(c))));
        c.solo = solo;
        c.tabOrigin = origin;
        ++fKept;
        // Forget the layout used least recently.
        while (fKept > kKeptLayouts) {
            Chunk* oldest = nullptr;
            for (Chunk& other : fChunks) {
                if (other.layout && &other != &c &&
                    (oldest == nullptr || other.used < oldest->used))
                    oldest = &other;
            }
            if (oldest == nullptr)
                break;
            DropLayout(*oldest);
        }
    }
    c.used = ++fClock;
    return *c.layout;
}

// Takes a chunk's size from its layout.
void TextFlow::Measure(size_t index) const {
    TextLayout& layout = LayoutOf(index);
    Chunk& c = fChunks[index];
    // An empty layout may report no height, yet it shows one line (the caret's). The
    // layout's own extents can reach below its last line (a fallback font's glyphs), and
    // chunks stack by their lines, as the lines of one layout do.
    int32 lines = layout.CountLines();
    TextLayout::Line last = layout.LineAt(lines - 1);
    c.height = last.top + (last.height > 0 ? last.height : LineHeight());
    c.width = layout.Width();
    c.lines = Wrapping() ? lines : (StartsParagraph(c) ? 1 : 0);
    if (!c.exact && c.length > 0) {
        double advance = 0;
        for (int32 i = 0; i < lines; ++i)
            advance += layout.LineAt(i).width;
        fMeasuredWidth += advance;
        fMeasuredBytes += c.length;
    }
    c.exact = true;
    c.stale = false;
    fPlaced = false;
}

float TextFlow::AverageAdvance() const {
    if (fMeasuredBytes >= 256)
        return float(fMeasuredWidth / fMeasuredBytes);
    if (fSampleAdvance <= 0) {
        static const char kSample[] = "The quick brown fox jumps over the lazy dog. ";
        fSampleAdvance = FontMetrics::StringWidth(fFont, kSample) / float(sizeof kSample - 1);
    }
    return fSampleAdvance;
}

float TextFlow::BytesPerLine() const {
    return std::max(1.0f, fWidth / std::max(0.5f, AverageAdvance()));
}

void TextFlow::Estimate(Chunk& c) const {
    if (c.exact || c.stale)
        return; // a stale chunk's old size is the best guess there is
    const float advance = AverageAdvance() * float(LayoutLength(c));
    if (Wrapping()) {
        c.lines = std::max(1, int32(std::ceil(advance / fWidth)));
        c.width = std::min(fWidth, advance);
    } else {
        c.lines = StartsParagraph(c) ? 1 : 0;
        c.width = advance;
    }
    c.height = float(c.lines > 0 ? c.lines : 1) * LineHeight();
}

// Lays out a wrapped chunk that starts where a line starts: the rest of its paragraph
// when that is short (with the short paragraphs after it), else a chunk's length cut back
// to its last line's start. The
// chunks it covers give way; an old chunk that starts just there is exact again, and so
// are the old ones after it.
void TextFlow::Reflow(size_t index, bool guessed) const {
    const int32 start = fChunks[index].start;
    const int32 contentEnd = ParagraphEnd(start);
    int32 cut = contentEnd < int32(fText->size()) ? contentEnd + 1 : contentEnd;
    if (contentEnd - start <= kChunkBytes)
        cut = GroupParagraphs(start, cut, int32(fText->size()));
    if (contentEnd - start > kMaxChunkBytes) {
        int32 probeEnd = start + kChunkBytes;
        while (IsContinuation((*fText)[size_t(probeEnd)]))
            --probeEnd;
        std::unique_ptr<TextLayout> probe = NewLayout(true);
        probe->SetText(std::string_view(*fText).substr(size_t(start), size_t(probeEnd - start)));
        int32 lines = probe->CountLines();
        // The last line may run on past the probe's end; every line before it ends
        // where it would in the whole paragraph.
        cut = lines >= 2 ? start + probe->LineAt(lines - 1).start : probeEnd;
    }
    // The chunk there gives way even when empty (the text's last, after a line feed).
    size_t j = index;
    bool first = true;
    while (j < fChunks.size() && (first || fChunks[j].start < cut)) {
        first = false;
        Chunk& c = fChunks[j];
        const int32 end = c.start + c.length;
        DropLayout(c);
        if (end <= cut) {
            fChunks.erase(fChunks.begin() + long(j));
            continue;
        }
        c.start = cut;
        c.length = end - cut;
        c.exact = c.stale = false;
        // What is left of a chunk without a tab has none: a long paragraph's rest is
        // not searched again at every line.
        c.tab = c.tab && std::memchr(fText->data() + cut, '\t', size_t(c.length)) != nullptr;
        break;
    }
    Chunk fresh;
    fresh.start = start;
    fresh.length = cut - start;
    fresh.tab = std::memchr(fText->data() + start, '\t', size_t(fresh.length)) != nullptr;
    fChunks.insert(fChunks.begin() + long(index), std::move(fresh));
    Measure(index);
    if (guessed) {
        // Its start is a guess: it shows and answers until the flow comes, which confirms
        // it when a line starts just there and lays it out again otherwise.
        fChunks[index].exact = false;
        fChunks[index].stale = true;
        fPlaced = false;
        return;
    }
    for (size_t k = index + 1; k < fChunks.size() && fChunks[k].stale; ++k) {
        if (k == index + 1 && fChunks[k].start != cut)
            break;
        fChunks[k].stale = false;
        fChunks[k].exact = true;
        if (EndsParagraph(fChunks[k]))
            break;
    }
    fPlaced = false;
}

size_t TextFlow::ChunkAt(int32 offset, bool* exact, int32 budget) const {
    for (;;) {
        Place(); // a tab's width depends on where its chunk stands
        size_t i = BlockForOffset(offset);
        if (fChunks[i].exact) {
            *exact = true;
            return i;
        }
        if (!Wrapping()) {
            Measure(i);
            *exact = true;
            return i;
        }
        // Exact chunks begin every paragraph: flow on from the first that is not.
        size_t first = i;
        while (first > 0 && !StartsParagraph(fChunks[first]) && !fChunks[first - 1].exact)
            --first;
        if (offset - fChunks[first].start <= budget) {
            Reflow(first);
            continue;
        }
        // Too far from the text flowed so far. A chunk laid out before an edit, or from
        // a guessed start, answers from its own layout; an estimate is laid out from a
        // guessed line start a little before the offset.
        if (fChunks[i].stale) {
            *exact = true;
            return i;
        }
        Guess(i, offset);
    }
}

void TextFlow::Guess(size_t index, int32 offset) const {
    Chunk& c = fChunks[index];
    const int32 end = c.start + c.length;
    // After a blank, where lines usually start, about half a chunk before the offset.
    int32 g = std::max(c.start, offset - kChunkBytes / 2);
    const int32 limit = std::min(end, g + 256);
    int32 q = g;
    while (q > c.start && q < limit && (*fText)[size_t(q - 1)] != ' ')
        ++q;
    g = q < limit ? q : g;
    while (g > c.start && g < end && IsContinuation((*fText)[size_t(g)]))
        --g;
    if (g > c.start) {
        Chunk tail;
        tail.start = g;
        tail.length = end - g;
        tail.tab = c.tab && std::memchr(fText->data() + g, '\t', size_t(tail.length)) != nullptr;
        DropLayout(c);
        c.length = g - c.start;
        c.tab = c.tab && std::memchr(fText->data() + c.start, '\t', size_t(c.length)) != nullptr;
        fChunks.insert(fChunks.begin() + long(index) + 1, std::move(tail));
        ++index;
    }
    Reflow(index, true);
}

bool TextFlow::HasEstimates() const {
    return std::any_of(fChunks.begin(), fChunks.end(), [](const Chunk& c) { return !c.exact; });
}

bool TextFlow::MeasureSome(int32 bytes) {
    int32 done = 0;
    for (size_t i = 0; i < fChunks.size() && done < bytes; ++i) {
        if (fChunks[i].exact)
            continue;
        if (Wrapping()) {
            Reflow(i);
        } else {
            Place();
            Measure(i);
        }
        done += std::max(fChunks[i].length, 1);
    }
    return HasEstimates();
}

void TextFlow::MeasureAll() {
    while (MeasureSome(INT32_MAX)) {
    }
}

// Places every chunk: tops, first lines, and for the pieces of a long line where they
// stand on it.
void TextFlow::Place() const {
    if (fPlaced)
        return;
    float top = 0;
    int32 line = 0;
    size_t i = 0;
    const size_t n = fChunks.size();
    while (i < n) {
        if (Wrapping()) {
            Chunk& c = fChunks[i];
            Estimate(c);
            c.top = top;
            c.x = c.lineX = 0;
            c.firstLine = line;
            top += c.height;
            line += c.lines;
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < n && !EndsParagraph(fChunks[j]))
            ++j;
        const bool solo = i == j;
        float x = 0, height = LineHeight();
        for (size_t k = i; k <= j; ++k) {
            Chunk& c = fChunks[k];
            // A piece whose tabs were laid out for another place is measured again.
            if (c.exact && c.tab && !solo && c.tabOrigin != x) {
                c.exact = false;
                DropLayout(c);
            }
            Estimate(c);
            c.lineX = x;
            c.top = top;
            c.firstLine = line;
            x += c.width;
            height = std::max(height, c.height);
        }
        float left = 0;
        if (!solo && fWidth > 0 && fWidth > x) {
            if (fAlign == B_ALIGN_CENTER)
                left = std::floor((fWidth - x) / 2);
            else if (fAlign == B_ALIGN_RIGHT)
                left = std::floor(fWidth - x);
        }
        for (size_t k = i; k <= j; ++k)
            fChunks[k].x = fChunks[k].lineX + left;
        fChunks[i].lineWidth = x;
        top += height;
        line += 1;
        i = j + 1;
    }
    fHeight = top;
    fLineCount = line;
    fPlaced = true;
}

// Makes the chunks that show in the area exact, as far as the answer budget goes.
void TextFlow::PrepareArea(float top, float bottom, float left, float right) const {
    for (int round = 0; round < 256; ++round) {
        Place();
        bool changed = false;
        for (size_t i = BlockForY(top); i < fChunks.size(); ++i) {
            const Chunk& c = fChunks[i];
            if (c.top > bottom)
                break;
            if (c.exact || c.stale)
                continue;
            if (!Wrapping() && (c.x > right || c.x + c.width < left))
                continue;
            // Where the area begins inside an estimate.
            int32 at = c.start;
            if (Wrapping() && top > c.top)
                at = EstimatedLine(c, int32((top - c.top) / LineHeight())).start;
            bool exact = false;
            ChunkAt(at, &exact, kAnswerBudget);
            if (exact) {
                changed = true;
                break; // positions moved: place again
            }
            // Too far from the text laid out so far: it stays an estimate for now.
        }
        if (!changed)
            return;
    }
}

// ---------------------------------------------------------------------------------
// Answers.

size_t TextFlow::BlockForOffset(int32 offset) const {
    auto it = std::upper_bound(fChunks.begin(), fChunks.end(), offset,
                               [](int32 o, const Chunk& c) { return o < c.start; });
    return it == fChunks.begin() ? 0 : size_t(it - fChunks.begin()) - 1;
}

size_t TextFlow::BlockForLine(int32 line) const {
    Place();
    auto it = std::upper_bound(fChunks.begin(), fChunks.end(), line,
                               [](int32 l, const Chunk& c) { return l < c.firstLine; });
    size_t i = it == fChunks.begin() ? 0 : size_t(it - fChunks.begin()) - 1;
    return Wrapping() ? i : ParagraphFirst(i);
}

size_t TextFlow::BlockForY(float y) const {
    Place();
    auto it = std::upper_bound(fChunks.begin(), fChunks.end(), y,
                               [](float v, const Chunk& c) { return v < c.top; });
    size_t i = it == fChunks.begin() ? 0 : size_t(it - fChunks.begin()) - 1;
    return Wrapping() ? i : ParagraphFirst(i);
}

size_t TextFlow::ParagraphFirst(size_t index) const {
    while (index > 0 && !StartsParagraph(fChunks[index]))
        --index;
    return index;
}

TextLayout::Line TextFlow::EstimatedLine(const Chunk& c, int32 line) const {
    const int32 perLine = int32(BytesPerLine());
    TextLayout::Line l;
    l.start = std::min(c.start + line * perLine, c.start + LayoutLength(c));
    while (l.start > c.start && IsContinuation((*fText)[size_t(l.start)]))
        --l.start;
    l.end = std::min(l.start + perLine, c.start + LayoutLength(c));
    while (l.end > l.start && l.end < int32(fText->size()) &&
           IsContinuation((*fText)[size_t(l.end)]))
        --l.end;
    l.height = LineHeight();
    l.top = c.top + float(line) * l.height;
    l.baseline = std::ceil(FontMetrics::HeightsOf(fFont).ascent);
    l.width = std::min(fWidth, float(l.end - l.start) * AverageAdvance());
    return l;
}

int32 TextFlow::CountLines() const {
    Place();
    return fLineCount;
}

size_t TextFlow::ChunkForLine(int32 line, bool* exact) const {
    return ChunkFor([&] { return BlockForLine(line); },
                    [&](const Chunk& c) { return std::max(0, line - c.firstLine); }, exact);
}

size_t TextFlow::ChunkForY(float y, bool* exact) const {
    return ChunkFor([&] { return BlockForY(y); },
                    [&](const Chunk& c) { return std::max(0, int32((y - c.top) / LineHeight())); },
                    exact);
}

size_t TextFlow::ChunkFor(const std::function<size_t()>& find,
                          const std::function<int32(const Chunk&)>& lineIn, bool* exact) const {
    // Laying a chunk out changes how many lines it has and where the ones after it stand:
    // look again until the chunk found is the one laid out. Each round lays out text
    // nearer to the place asked for, and a few rounds get there.
    size_t i = find();
    for (int round = 0; round < 32; ++round) {
        const Chunk& c = fChunks[i];
        if (c.exact) {
            *exact = true;
            return i;
        }
        const int32 at = c.stale ? c.start : EstimatedLine(c, lineIn(c)).start;
        const size_t j = ChunkAt(at, exact, kAnswerBudget);
        i = find();
        if (!*exact || (j == i && fChunks[i].stale))
            return i;
    }
    *exact = fChunks[i].exact || fChunks[i].stale;
    return i;
}

TextLayout::Line TextFlow::LineAt(int32 index) const {
    index = std::clamp(index, 0, CountLines() - 1);
    bool exact = false;
    size_t i = ChunkForLine(index, &exact);
    Place();
    const Chunk& c = fChunks[i];
    if (!exact)
        return EstimatedLine(c, index - c.firstLine);
    TextLayout::Line line = LayoutOf(i).LineAt(Wrapping() ? index - c.firstLine : 0);
    line.start += c.start;
    line.end += c.start;
    line.top += c.top;
    if (!Wrapping() && !EndsParagraph(c)) {
        // A long line in pieces: the line is all of them.
        line.end = ParagraphEnd(c.start);
        line.left = c.x;
        line.width = c.lineWidth;
    }
    return line;
}

int32 TextFlow::LineForOffset(int32 offset) const {
    Place();
    bool exact = false;
    size_t i = ChunkAt(offset, &exact, kAnswerBudget);
    Place();
    const Chunk& c = fChunks[i];
    if (!Wrapping())
        return c.firstLine;
    if (!exact)
        return c.firstLine + std::min(c.lines - 1, int32(float(offset - c.start) / BytesPerLine()));
    return c.firstLine + LayoutOf(i).LineForOffset(Local(c, offset));
}

int32 TextFlow::LineForY(float y) const {
    if (!Wrapping())
        return fChunks[BlockForY(y)].firstLine;
    bool exact = false;
    size_t i = ChunkForY(y, &exact);
    Place();
    const Chunk& c = fChunks[i];
    if (!exact)
        return c.firstLine + std::clamp(int32((y - c.top) / LineHeight()), 0, c.lines - 1);
    return c.firstLine + LayoutOf(i).LineForY(y - c.top);
}

float TextFlow::Height() const {
    Place();
    return fHeight;
}

float TextFlow::Width() const {
    // Exact for a text of ordinary length, which is what a view that fits its width to
    // its text holds.
    if (fText != nullptr && int32(fText->size()) <= kAnswerBudget) {
        for (size_t i = 0; i < fChunks.size(); ++i) {
            bool exact = false;
            i = ChunkAt(fChunks[i].start, &exact, kAnswerBudget);
        }
    }
    Place();
    float widest = 0;
    for (const Chunk& c : fChunks) {
        if (Wrapping())
            widest = std::max(widest, c.width);
        else if (StartsParagraph(c))
            widest = std::max(widest, c.lineWidth);
    }
    return widest;
}

float TextFlow::LineHeight() const {
    // Asked for every chunk whenever the chunks are placed: kept, rather than asked of
    // the text engine under its lock each time.
    if (fLineHeight < 0) {
        FontMetrics::Heights h = FontMetrics::HeightsOf(fFont);
        fLineHeight = std::ceil(h.ascent + h.descent);
    }
    return fLineHeight;
}

int32 TextFlow::OffsetAt(BPoint point) const {
    if (!Wrapping()) {
        // The piece of the line under the point.
        PrepareArea(point.y, point.y, point.x, point.x);
        size_t i = BlockForY(point.y);
        while (i + 1 < fChunks.size() && !EndsParagraph(fChunks[i]) && point.x >= fChunks[i + 1].x)
            ++i;
        bool exact = false;
        i = ChunkAt(fChunks[i].start, &exact, kAnswerBudget);
        Place();
        const Chunk& c = fChunks[i];
        return c.start + LayoutOf(i).OffsetAt(BPoint(point.x - c.x, point.y - c.top));
    }
    bool exact = false;
    size_t i = ChunkForY(point.y, &exact);
    Place();
    const Chunk& c = fChunks[i];
    if (!exact) {
        int32 line =
            std::clamp(int32((point.y - c.top) / LineHeight()), 0, std::max(0, c.lines - 1));
        return EstimatedLine(c, line).start;
    }
    int32 offset = c.start + LayoutOf(i).OffsetAt(BPoint(point.x, point.y - c.top));
    // Past the end of a line that ends the chunk, the caret stays on that line, before
    // the blank the text wraps at, as it does on every other wrapped line.
    if (offset == c.start + c.length && offset > c.start && !EndsParagraph(c)) {
        char last = (*fText)[size_t(offset - 1)];
        if (last == ' ' || last == '\t')
            --offset;
    }
    return offset;
}

BPoint TextFlow::PointAt(int32 offset, float* lineHeight) const {
    Place();
    bool exact = false;
    size_t i = ChunkAt(offset, &exact, kAnswerBudget);
    Place();
    const Chunk& c = fChunks[i];
    if (!exact) {
        int32 line =
            std::min(std::max(0, c.lines - 1), int32(float(offset - c.start) / BytesPerLine()));
        if (lineHeight)
            *lineHeight = LineHeight();
        return BPoint(0, c.top + float(line) * LineHeight());
    }
    BPoint p = LayoutOf(i).PointAt(Local(c, offset), lineHeight);
    return BPoint(p.x + c.x, p.y + c.top);
}

int32 TextFlow::NextBoundary(int32 offset) const {
    const int32 size = int32(fText->size());
    if (offset >= size)
        return size;
    ++offset;
    while (offset < size && IsContinuation((*fText)[size_t(offset)]))
        ++offset;
    return offset;
}

int32 TextFlow::PreviousBoundary(int32 offset) const {
    if (offset <= 0)
        return 0;
    --offset;
    while (offset > 0 && IsContinuation((*fText)[size_t(offset)]))
        --offset;
    return offset;
}

int32 TextFlow::VisualMove(int32 offset, int direction) const {
    if (fChunks.empty())
        return 0;
    bool exact = false;
    size_t i = ChunkAt(offset, &exact, kAnswerBudget);
    const Chunk& c = fChunks[i];
    if (!exact)
        return direction < 0 ? PreviousBoundary(offset) : NextBoundary(offset);
    const int32 moved = LayoutOf(i).VisualMove(Local(c, offset), direction);
    // Off the chunk: on to the neighbouring one, in text order.
    if (moved < 0)
        return PreviousBoundary(c.start);
    if (moved == INT32_MAX) {
        const int32 end = c.start + c.length;
        return EndsParagraph(c) ? end : NextBoundary(end);
    }
    return c.start + moved;
}

void TextFlow::WordAt(int32 offset, int32* start, int32* end) const {
    *start = offset;
    *end = NextBoundary(offset);
    if (fChunks.empty())
        return;
    bool exact = false;
    size_t i = ChunkAt(offset, &exact, kAnswerBudget);
    const Chunk& c = fChunks[i];
    int32 s = 0, e = 0;
    if (exact && LayoutOf(i).WordAt(offset - c.start, &s, &e)) {
        *start = c.start + s;
        *end = c.start + e;
    }
}

BRect TextFlow::CaretRect(int32 offset) const {
    float h = 0;
    BPoint p = PointAt(offset, &h);
    return BRect(p.x, p.y, p.x, p.y + h - 1);
}

std::vector<BRect> TextFlow::SelectionRects(int32 from, int32 to) const {
    std::vector<BRect> rects;
    if (from > to)
        std::swap(from, to);
    if (from == to || fChunks.empty())
        return rects;
    Place();
    for (size_t i = BlockForOffset(from); i < fChunks.size(); ++i) {
        bool exact = false;
        i = ChunkAt(fChunks[i].start, &exact, INT32_MAX);
        Place();
        const Chunk& c = fChunks[i];
        if (c.start >= to)
            break;
        const TextLayout& layout = LayoutOf(i);
        int32 len = LayoutLength(c);
        // The chunk's own line feed is not in its layout; selecting it stretches the
        // highlight of the chunk's last line to the edge, as within a layout.
        int32 localTo = to - c.start;
        int32 layoutTo = std::min(localTo, len);
        int32 layoutFrom = Local(c, from);
        for (BRect r : layout.SelectionRects(layoutFrom, layoutTo))
            rects.push_back(r.OffsetByCopy(c.x, c.top));
        if (len < c.length && localTo > len && from - c.start <= len) {
            TextLayout::Line last = layout.LineAt(layout.CountLines() - 1);
            float x0 = last.left + last.width + c.x;
            float x1 = std::max(fWidth, x0 + FontMetrics::StringWidth(fFont, " "));
            rects.emplace_back(x0, last.top + c.top, x1 - 1, last.top + c.top + last.height - 1);
        }
    }
    return rects;
}

void TextFlow::Draw(Painter& painter, BPoint origin, rgb_color textColor, int32 selectionFrom,
                    int32 selectionTo, rgb_color selectionColor) const {
    BRect clip = painter.ClipRect();
    if (!clip.IsValid() || fChunks.empty())
        return;
    BRect area = clip.OffsetByCopy(-origin.x, -origin.y);
    PrepareArea(area.top, area.bottom, area.left, area.right);
    if (selectionFrom > selectionTo)
        std::swap(selectionFrom, selectionTo);
    for (size_t i = BlockForY(area.top); i < fChunks.size(); ++i) {
        const Chunk& c = fChunks[i];
        if (c.top > area.bottom)
            break;
        if (!c.exact && !c.stale)
            continue; // not laid out yet: drawn once it is
        if (!Wrapping() && (c.x > area.right || c.x + c.width < area.left) &&
            !(EndsParagraph(c) && c.length > LayoutLength(c)))
            continue;
        const TextLayout& layout = LayoutOf(i);
        // Highlights of this chunk's line feed are drawn here; the rest by the layout.
        int32 len = LayoutLength(c);
        if (len < c.length && selectionFrom <= c.start + len && selectionTo > c.start + len) {
            TextLayout::Line last = layout.LineAt(layout.CountLines() - 1);
            float x0 = last.left + last.width + c.x;
            float x1 = std::max(fWidth, x0 + FontMetrics::StringWidth(fFont, " "));
            BRect r(x0, last.top + c.top, x1 - 1, last.top + c.top + last.height - 1);
            painter.FillRect(r.OffsetByCopy(origin), selectionColor);
        }
        int32 from = Local(c, selectionFrom), to = Local(c, selectionTo);
        layout.Draw(painter, BPoint(origin.x + c.x, origin.y + c.top), textColor, from, to,
                    selectionColor);
    }
}
