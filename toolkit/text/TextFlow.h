#pragma once

#include "toolkit/text/TextLayout.h"

#include <memory>
#include <string>
#include <vector>

class Painter;

// The layout of a whole, possibly very long, text for BTextView. The text is cut into
// blocks of whole paragraphs, each laid out on its own, so that an edit lays out again
// only the block it touches, and drawing visits only the blocks in view. It answers in
// the coordinates of the whole text: byte offsets into it, and y from its first line.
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

    // Draws the lines inside the painter's clip with the text's top-left at `origin`.
    void Draw(Painter& painter, BPoint origin, rgb_color textColor, int32 selectionFrom,
              int32 selectionTo, rgb_color selectionColor) const;

private:
    struct Block {
        int32 start = 0;
        int32 length = 0; // bytes, with the line feed that ends every block but the last
        std::unique_ptr<TextLayout> layout;
        // Filled by Measure.
        mutable float top = 0;
        mutable int32 firstLine = 0;
    };

    std::unique_ptr<TextLayout> NewLayout() const;
    void Split(int32 from, int32 to, bool atEnd, std::vector<Block>& out) const;
    void Invalidate();
    void Measure() const;
    // The block that holds `offset`; the last one for the text's end.
    size_t BlockForOffset(int32 offset) const;
    size_t BlockForLine(int32 line) const;
    size_t BlockForY(float y) const;
    int32 LayoutLength(const Block& block) const;
    int32 Local(const Block& block, int32 offset) const;

    const std::string* fText = nullptr;
    std::vector<Block> fBlocks;
    FontChoice fFont;
    float fWidth = 0;
    bool fWrap = true;
    alignment fAlign = B_ALIGN_LEFT;
    float fTabWidth = 0;
    mutable bool fMeasured = false;
    mutable int32 fLineCount = 0;
    mutable float fHeight = 0;
};
