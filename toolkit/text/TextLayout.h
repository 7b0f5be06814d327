#pragma once

#include "toolkit/render/FontChoice.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/InterfaceDefs.h"
#include "toolkit/support/SupportDefs.h"
#include "toolkit/support/rgb_color.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Painter;

// Lays out a UTF-8 text in lines, for a multi-line text editor or a one-line entry
// field: word wrap to a width (or none), tab stops, left/centre/right alignment;
// byte offset <-> point hit-testing; caret and selection rectangles; drawing. Each
// paragraph takes its direction from its first letter that has one, and mixed runs are
// ordered for display, so that caret positions, moves and hits follow what is shown.
//
// Offsets are byte offsets into the text and always fall on character boundaries. A
// byte that is not part of well-formed UTF-8 (and a NUL) counts as one character and is
// shown as '?'; a carriage return shows as a blank. Only a line feed ends a line.
//
// Coordinates are relative to the top-left corner of the text rectangle; lines run
// down from y = 0, each FontMetrics ascent + descent high. The layout is computed on
// first use after a change and kept, so drawing an unchanged layout again is cheap.
// One thread at a time (the window's); several layouts may be used at once.
class TextLayout {
public:
    struct Line {
        int32 start = 0;    // byte offset of the first character
        int32 end = 0;      // byte offset after the last one, not counting the line feed
        float top = 0;      // y of the line's top row
        float height = 0;   // rows
        float baseline = 0; // from top
        float left = 0;     // x where the line's text starts (alignment)
        float width = 0;    // advance of the line's text
    };

    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    void SetText(std::string_view utf8);
    // The text as set.
    const std::string& Text() const;
    void SetFont(const FontChoice& font);
    const FontChoice& Font() const;
    // The width of the text rectangle, for wrapping and alignment; 0 or less: none.
    void SetWidth(float width);
    float LayoutWidth() const;
    // Wrap at word boundaries (and inside a word too long for a line). Needs a width.
    void SetWordWrap(bool wrap);
    void SetAlignment(alignment align);
    // Distance between tab stops in pixels; 0 or less restores the default of four
    // blanks of the font.
    void SetTabWidth(float pixels);
    float TabWidth() const;
    // Where this layout's left edge stands from the start of the line it is part of, for
    // a text laid out in pieces side by side: tab stops keep to the whole line's grid.
    void SetTabOrigin(float x);

    int32 CountLines() const;
    Line LineAt(int32 index) const; // clamped to the lines there are
    // The line that shows `offset`: a wrap point belongs to the line it starts.
    int32 LineForOffset(int32 offset) const;
    // The line at height y, clamped to the first and last.
    int32 LineForY(float y) const;
    float Height() const; // all lines
    float Width() const;  // the widest line's advance

    // The character boundary nearest to `point`.
    int32 OffsetAt(BPoint point) const;
    // Top of the caret for `offset`, and its line's height.
    BPoint PointAt(int32 offset, float* lineHeight = nullptr) const;
    // A 1-pixel-wide caret, the height of its line.
    BRect CaretRect(int32 offset) const;
    // The boundary after / before `offset` (a whole character, or cluster of combining
    // marks); the text's ends stay where they are.
    int32 NextOffset(int32 offset) const;
    int32 PreviousOffset(int32 offset) const;
    // The cursor position one step left (`direction` < 0) or right of `offset` as the
    // text shows, whichever way its runs read; -1 or INT32_MAX when the step leaves the
    // layout before its first or after its last position.
    int32 VisualMove(int32 offset, int direction) const;
    // The word that holds the character at `offset`, by the word boundaries of its script;
    // false when that character is in none (a blank, a punctuation mark).
    bool WordAt(int32 offset, int32* start, int32* end) const;
    // Rounds `offset` into the text and down to a character boundary.
    int32 ValidOffset(int32 offset) const;
    // The rectangles that highlight the bytes [from, to), one or more per line; a
    // selected line feed stretches its line's highlight to the layout width.
    std::vector<BRect> SelectionRects(int32 from, int32 to) const;

    // Draws the text with its rectangle's top-left at `origin` (painter coordinates),
    // the selection [selectionFrom, selectionTo) highlighted in `selectionColor` behind
    // it. Only the lines inside the painter's clip are drawn.
    void Draw(Painter& painter, BPoint origin, rgb_color textColor, int32 selectionFrom = 0,
              int32 selectionTo = 0, rgb_color selectionColor = {0, 0, 0, 0}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};
