#pragma once

#include "toolkit/interface/BView.h"

#include <memory>
#include <string>

class BTextControl;
class TextEntryHost;

// A run of text with its own font and colour. The application passes none; runs are
// accepted so callers can, and a text view given none draws in its own font.
struct text_run {
    int32 offset;
    BFont font;
    rgb_color color;
};
struct text_run_array {
    int32 count;
    text_run runs[1];
};

// A multi-line UTF-8 text editor drawn inside its text rectangle: word wrap, tabs and
// blanks shown as typed, a caret, selection by mouse and Shift+arrows, cut, copy and
// paste through the display's clipboard, undo and redo. What the user selects becomes
// the primary selection, which the middle button pastes where it clicks. Offsets are byte offsets
// on character boundaries.
class BTextView : public BView {
public:
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
    ~BTextView() override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    bool TextInputCaret(BRect* caret) const override;
    // The text cursor where the text can be selected or typed into.
    BPointerShape PointerShape() const override;
    void FrameResized(float newWidth, float newHeight) override;
    void WindowActivated(bool active) override;
    void MessageReceived(BMessage* message) override;
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
    void GetAccessibleInfo(AccessibleInfo* info) const override;

    // Replaces the whole text; the caret goes to the end of it.
    virtual void SetText(const char* text, const text_run_array* runs = nullptr);
    virtual void SetText(const char* text, int32 length, const text_run_array* runs = nullptr);
    const char* Text() const;
    int32 TextLength() const;
    void Insert(const char* text, const text_run_array* runs = nullptr);
    void Insert(int32 offset, const char* text, int32 length, const text_run_array* runs = nullptr);
    void Delete();
    void Delete(int32 startOffset, int32 endOffset);

    virtual void Select(int32 startOffset, int32 endOffset);
    void SelectAll();
    void GetSelection(int32* startOffset, int32* endOffset) const;

    virtual void Cut();
    virtual void Copy();
    virtual void Paste();
    bool AcceptsPaste() const;

    void SetTextRect(BRect rect);
    BRect TextRect() const;
    void MakeEditable(bool editable = true);
    bool IsEditable() const;
    void MakeSelectable(bool selectable = true);
    bool IsSelectable() const;
    // A resizable text view grows and shrinks its width to its text; `container`, if
    // given, is resized with it.
    void MakeResizable(bool resize, BView* container = nullptr);
    bool IsResizable() const;
    void SetAlignment(alignment flag);
    alignment Alignment() const;
    void SetWordWrap(bool wrap);
    bool DoesWordWrap() const;
    void SetTabWidth(float width);
    float TabWidth() const;
    void SetMaxBytes(int32 max);
    int32 MaxBytes() const;

    int32 CountLines() const;
    int32 CurrentLine() const;
    float LineHeight(int32 lineNumber = 0) const;
    float TextHeight(int32 startLine, int32 endLine) const;
    int32 OffsetAt(BPoint point) const;
    BPoint PointAt(int32 offset, float* height = nullptr) const;
    void ScrollToOffset(int32 offset);
    void ScrollToSelection();

protected:
    // Called after every change the user makes to the text.
    virtual void InsertText(const char* text, int32 length, int32 offset,
                            const text_run_array* runs);
    virtual void DeleteText(int32 fromOffset, int32 toOffset);

private:
    friend class BTextControl;
    struct Data;

    // What an input method composes shows at the caret until it is finished; it is not
    // part of the text. While it shows, the layout has it inserted, so the offsets the
    // layout answers in differ from the text's after it.
    void InputMethodEvent(BMessage* message);
    void Compose(const std::string& preedit, int32 cursor);
    void EndComposing();
    int32 ShownOffset(int32 offset) const;
    int32 TextOffset(int32 shownOffset) const;
    int32 ShownCaret() const;
    void ScrollToShown(int32 shownOffset);

    // Makes this view the one-line entry field of `host`.
    void SetEntryHost(TextEntryHost* host);
    // Shared tails of the editing paths.
    void Prepare() const;
    BRect EffectiveTextRect() const;
    void TextChanged(int32 from, int32 removed, int32 inserted);
    // In a window and not hidden.
    bool IsShown() const;
    // Prepare, and lay out whole a short text that was left estimated while the view
    // did not show: for drawing, and for every answer about where the text stands.
    void Settle() const;
    // Queues slices of measuring while the layout still estimates some of the text:
    // after an edit of `changed` bytes, or after anything else (-1).
    void MeasureLater(int32 changed = -1);
    void PostMeasureSlice();
    void MeasureSlice();
    void UserInserted(int32 offset, int32 length);
    void UserDeleted(int32 from, int32 to);
    // Typing merges into the history's last step; anything else is a step of its own.
    void ReplaceByUser(std::string bytes, bool typing);
    // Undo, or with `redo` redo, the user's last step.
    void ApplyHistory(bool redo);
    void SelectionChanged(bool scroll);
    // The user's selection becomes the primary selection once the queue is empty, so a
    // run of Shift+arrows or a drag copies it once, when it ends.
    void OfferPrimary();
    void SetPrimaryFromSelection();
    // Asks the display for the clipboard's text, or the primary selection's, and puts
    // it in place of the selection when it comes.
    void RequestPaste(bool primary);
    void FitToText();
    void UpdateScrollBars();
    void MoveVertically(int32 lines, bool extend);
    void MoveVisually(int direction, bool extend);
    void MoveToLineEdge(bool end, bool extend);
    void ExtendTracking(BPoint where);

    std::unique_ptr<Data> fData;
};
