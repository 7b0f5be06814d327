#pragma once

#include "toolkit/text/TextLayout.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Painter;

// The layout of a whole, possibly very long, text for BTextView. The text is cut into
// chunks of a few kilobytes, each laid out on its own, so that an edit lays out again
// only the chunks it touches and drawing visits only the chunks in view. It answers in
// the coordinates of the whole text: byte offsets into it, and y from its first line.
//
// Wrapped short paragraphs share a chunk; a paragraph is cut into several chunks when it
// is long. Without wrapping its chunks
// stand side by side on its one line, cut after a blank (else between two characters)
// where the widths add up exactly, and a running sum of their widths places the caret
// and finds the offset under a point. With wrapping every chunk ends where a line
// starts, so the lines of its pieces are the lines of the whole; an edit flows the text
// again from the chunk it touched until a line start meets an old chunk's start.
//
// Chunks not yet laid out have an estimated size; MeasureSome lays them out a slice at a
// time, and every answer near them measures what it needs first. Far ahead of the text
// flowed so far, a wrapped paragraph is laid out from a guessed line start, so that it
// can show at once; the flow confirms the guess when it gets there, or replaces it. Only a few
// layouts are kept at once, the rest are made again when needed.
//
// It keeps no copy of the text: the owner passes the whole text on every change and must
// not change it in between.
class TextFlow {
public:
    TextFlow();
    ~TextFlow();
    TextFlow(const TextFlow&) = delete;
    TextFlow& operator=(const TextFlow&) = delete;

    void SetFont(const FontChoice& font);
    const FontChoice& Font() const { return fFont; }
    // The width lines wrap at and are aligned in; 0 or less: none.
    void SetWidth(float width);
    float LayoutWidth() const { return fWidth; }
    void SetWordWrap(bool wrap);
    void SetAlignment(alignment align);
    void SetTabWidth(float pixels);
    float TabWidth() const;

    void SetText(const std::string& text);
    // `text` is the new whole text, in which bytes [from, from + inserted) replaced the
    // `removed` bytes that stood at `from`.
    void Edit(const std::string& text, int32 from, int32 removed, int32 inserted);
    // The same text now lives in `text` (a copy, say); nothing is laid out again.
    void Rebind(const std::string& text) {
        fText = &text;
        ForgetParagraphEnd();
    }

    // Whether some of the text's size is still an estimate.
    bool HasEstimates() const;
    // Lays out about `bytes` bytes of what is still estimated, in text order; returns
    // whether any estimate remains.
    bool MeasureSome(int32 bytes);
    void MeasureAll();

    int32 CountLines() const;
    TextLayout::Line LineAt(int32 index) const; // clamped to the lines there are
    int32 LineForOffset(int32 offset) const;
    int32 LineForY(float y) const;
    float Height() const;
    float Width() const; // the widest line
    float LineHeight() const;

    int32 OffsetAt(BPoint point) const;
    BPoint PointAt(int32 offset, float* lineHeight = nullptr) const;
    BRect CaretRect(int32 offset) const;
    std::vector<BRect> SelectionRects(int32 from, int32 to) const;
    // One step left (`direction` < 0) or right of `offset` as the text shows; the text's
    // ends stay where they are.
    int32 VisualMove(int32 offset, int direction) const;
    // The word around the character at `offset` by its script's word boundaries, or
    // that one character when it is in no word.
    void WordAt(int32 offset, int32* start, int32* end) const;

    // Draws the lines inside the painter's clip with the text's top-left at `origin`.
    void Draw(Painter& painter, BPoint origin, rgb_color textColor, int32 selectionFrom,
              int32 selectionTo, rgb_color selectionColor) const;

    // For tests and benchmarks: how many chunks there are and how many keep a layout.
    int32 CountChunks() const { return int32(fChunks.size()); }
    int32 CountKeptLayouts() const { return fKept; }

private:
    struct Chunk {
        int32 start = 0;
        int32 length = 0;   // bytes, with the line feed that ends its paragraph
        bool exact = false; // laid out where it stands; otherwise its size is estimated
        // Wrapping: laid out before an edit earlier in its paragraph, or from a guessed
        // start far from the text flowed so far, so its start may not be a line start;
        // it shows and answers, and is exact once the flow meets it.
        bool stale = false;
        bool tab = false;  // holds a tab, whose width depends on where the chunk stands
        bool solo = false; // its layout holds a whole paragraph (width and alignment)
        float tabOrigin = 0;
        float width = 0; // unwrapped: its advance; wrapped: its widest line
        float height = 0;
        int32 lines = 1;     // unwrapped: 1 for a paragraph's first chunk, else 0
        float lineWidth = 0; // unwrapped, a paragraph's first chunk: the whole line's
        mutable std::unique_ptr<TextLayout> layout;
        mutable uint64 used = 0;
        // Filled by Place.
        float top = 0;
        float x = 0;     // from the text's left, with the line's alignment
        float lineX = 0; // from the line's start
        int32 firstLine = 0;
    };

    bool Wrapping() const { return fWrap && fWidth > 0; }
    std::unique_ptr<TextLayout> NewLayout(bool solo) const;
    void Rebuild();
    // `mayHoldTabs` false: the text there is known to hold none.
    void Split(int32 from, int32 to, bool atEnd, std::vector<Chunk>& out,
               bool mayHoldTabs = true) const;
    int32 CutAfter(int32 p, int32 contentEnd) const;
    int32 GroupParagraphs(int32 start, int32 end, int32 limit) const;
    bool StartsParagraph(const Chunk& chunk) const;
    bool EndsParagraph(const Chunk& chunk) const;
    int32 LayoutLength(const Chunk& chunk) const;
    int32 Local(const Chunk& chunk, int32 offset) const;
    int32 ParagraphEnd(int32 offset) const; // the offset of its line feed, or the end
    // The character boundary after / before `offset`.
    int32 NextBoundary(int32 offset) const;
    int32 PreviousBoundary(int32 offset) const;
    void ForgetParagraphEnd() const { fFeedFrom = fFeedAt = -1; }

    TextLayout& LayoutOf(size_t index) const;
    void DropLayout(Chunk& chunk) const;
    void Measure(size_t index) const;
    void Estimate(Chunk& chunk) const;
    // `guessed`: the chunk's start is not known to start a line.
    void Reflow(size_t index, bool guessed = false) const;
    // Lays out the estimate at `index` from a guessed line start shortly before `offset`.
    void Guess(size_t index, int32 offset) const;
    // Makes the chunk at `offset` exact if that takes at most `budget` bytes of layout,
    // else (wrapped) lays it out from a guessed line start; returns its index, and through
    // `exact` whether it answers from a layout (else from estimates).
    size_t ChunkAt(int32 offset, bool* exact, int32 budget) const;
    // The chunk that holds the line, or the height, laid out when the budget allows.
    size_t ChunkForLine(int32 line, bool* exact) const;
    size_t ChunkForY(float y, bool* exact) const;
    // The chunk `find` names once laid out, near the line in it that `lineIn` names.
    size_t ChunkFor(const std::function<size_t()>& find,
                    const std::function<int32(const Chunk&)>& lineIn, bool* exact) const;
    void Place() const;
    void PrepareArea(float top, float bottom, float left, float right) const;
    float AverageAdvance() const;
    float BytesPerLine() const;
    size_t BlockForOffset(int32 offset) const;
    size_t BlockForLine(int32 line) const;
    size_t BlockForY(float y) const;
    size_t ParagraphFirst(size_t index) const;
    TextLayout::Line EstimatedLine(const Chunk& chunk, int32 line) const;

    const std::string* fText = nullptr;
    // ParagraphEnd's last answer: no line feed stands in [fFeedFrom, fFeedAt).
    mutable int32 fFeedFrom = -1;
    mutable int32 fFeedAt = -1;
    mutable std::vector<Chunk> fChunks;
    FontChoice fFont;
    float fWidth = 0;
    bool fWrap = true;
    alignment fAlign = B_ALIGN_LEFT;
    float fTabWidth = 0;
    mutable bool fPlaced = false;
    mutable int32 fLineCount = 0;
    mutable float fHeight = 0;
    mutable int32 fKept = 0; // chunks that keep a layout
    mutable uint64 fClock = 0;
    mutable double fMeasuredWidth = 0; // for the estimates: advance over bytes measured
    mutable double fMeasuredBytes = 0;
    mutable float fSampleAdvance = 0; // of the font, until enough text is measured
    mutable float fLineHeight = -1;   // of the font, below 0 until asked for
};
