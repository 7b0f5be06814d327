#include "toolkit/interface/BTextView.h"

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessenger.h"
#include "toolkit/display/Display.h"
#include "toolkit/interface/BScrollBar.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/interface/KeyScrolling.h"
#include "toolkit/interface/KeyShortcut.h"
#include "toolkit/interface/TextEntryHost.h"
#include "toolkit/render/LookTable.h"
#include "toolkit/render/Painter.h"
#include "toolkit/text/EditCommand.h"
#include "toolkit/text/EditHistory.h"
#include "toolkit/text/TextBuffer.h"
#include "toolkit/text/TextFlow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

struct BTextView::Data {
    TextBuffer buffer;
    TextFlow flow;
    EditHistory history;
    BRect textRect;
    bool editable = true;
    bool selectable = true;
    bool resizable = false;
    bool wrap = true;
    alignment align = B_ALIGN_LEFT;
    BView* container = nullptr;
    // The control whose entry field this view is: one line, Enter and Tab go to it.
    TextEntryHost* host = nullptr;
    bool focused = false;
    bool tracking = false;
    float goalX = -1;       // the column Up and Down keep to, while they repeat
    bool measuring = false; // a slice of measuring is queued
    bool offering = false;  // the primary selection is to be set from the selection
    int32 measureLeft = 0;  // bytes the queued slices may still measure
    // Composing: `preedit` stands at byte `composeAt` of the text in `shown`, a copy of
    // the text the layout reads meanwhile; `preeditCursor` is the caret's byte offset in
    // it, -1 when the input method hides the caret.
    bool composing = false;
    std::string preedit;
    int32 preeditCursor = -1;
    int32 composeAt = 0;
    std::string shown;
    // Clipboard texts the display has answered with, oldest first, until their messages
    // arrive. They wait here rather than in the message, so that a long paste is handed
    // over without a copy; the display's callback may outlive the view.
    struct PasteInbox {
        std::mutex lock;
        std::deque<std::string> texts;
    };
    std::shared_ptr<PasteInbox> pastes = std::make_shared<PasteInbox>();
};

namespace {

// One line of text as laid out: its bytes and where its text stands, in the view, with
// the caret's x before each byte where every byte is a character of its own that reads
// left to right (ASCII), else none.
struct LaidOutLine {
    std::string bytes;
    BRect rect;
    std::vector<float> carets;
    bool operator==(const LaidOutLine& other) const {
        return bytes == other.bytes && rect == other.rect;
    }
};

// Glyphs may reach this far past their advance (italics, kerning), at the least.
constexpr float kInkBeyond = 2;

bool IsAscii(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8(c) < 0x80; });
}

// The lines of `flow` with the text rectangle at `origin`, each as wide as its text and a
// little more for glyphs that reach past their advance; false while the layout holds
// estimates, which say nothing of where the text stands.
bool LaidOutLines(const TextFlow& flow, const std::string& text, BPoint origin,
                  std::vector<LaidOutLine>* lines) {
    if (flow.HasEstimates())
        return false;
    for (int32 i = 0; i < flow.CountLines(); ++i) {
        const TextLayout::Line line = flow.LineAt(i);
        const size_t start = std::min(size_t(std::max(line.start, 0)), text.size());
        const size_t end = std::min(size_t(std::max(line.end, line.start)), text.size());
        LaidOutLine laid{text.substr(start, end - start),
                         BRect(origin.x + std::floor(line.left) - kInkBeyond,
                               origin.y + line.top - 1,
                               origin.x + std::ceil(line.left + line.width) + kInkBeyond,
                               origin.y + line.top + line.height),
                         {}};
        if (IsAscii(laid.bytes)) {
            for (size_t at = start; at <= end; ++at)
                laid.carets.push_back(origin.x + flow.PointAt(int32(at)).x);
        }
        lines->push_back(std::move(laid));
    }
    return true;
}

// What must be drawn again where line `before` became `after` at the same height: the
// span between their common beginning and end, where each stands where it stood, else
// both lines whole. A character on each side of the span is drawn again too, for a pair
// that kerns or joins across it, and the ink a glyph may have past its advance.
BRect ChangedSpan(const LaidOutLine& before, const LaidOutLine& after) {
    BRect whole = before.rect | after.rect;
    if (before.carets.empty() || after.carets.empty() || before.rect.top != after.rect.top ||
        before.rect.bottom != after.rect.bottom || before.carets[0] != after.carets[0])
        return whole;
    const std::string& a = before.bytes;
    const std::string& b = after.bytes;
    const size_t shorter = std::min(a.size(), b.size());
    size_t prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    prefix = prefix > 0 ? prefix - 1 : 0;
    suffix = suffix > 0 ? suffix - 1 : 0;
    const float margin = std::max(kInkBeyond, std::ceil(whole.Height() / 4));
    const float left = std::floor(std::min(before.carets[prefix], after.carets[prefix])) - margin;
    const float endBefore = before.carets[a.size() - suffix];
    const float endAfter = after.carets[b.size() - suffix];
    float right = whole.right;
    if (suffix > 0 && endBefore == endAfter)
        right = std::ceil(endBefore) + margin;
    return BRect(std::max(left, whole.left), whole.top, std::min(right, whole.right), whole.bottom);
}

uint32 CurrentModifiers(const BView* view) {
    BWindow* window = view->Window();
    BMessage* message = window != nullptr ? window->CurrentMessage() : nullptr;
    return message != nullptr ? uint32(message->GetInt32("modifiers")) : 0;
}

int32 CurrentClicks(const BView* view) {
    BWindow* window = view->Window();
    BMessage* message = window != nullptr ? window->CurrentMessage() : nullptr;
    return message != nullptr ? message->GetInt32("clicks", 1) : 1;
}

// Measuring what a long text's layout still estimates goes on between other messages, a
// slice of a few milliseconds at a time, so that a key or a frame never waits long.
constexpr uint32 kMeasureSlice = FourCC("_tvm");
constexpr int32 kStepBytes = 2 * 1024;
constexpr auto kSliceTime = std::chrono::milliseconds(4);
// A text up to this long is measured at once, as it takes less than a slice.
constexpr int32 kMeasureAtOnceBytes = 8 * 1024;
// After a change, slices measure this much at most, about a second's work: a text up to
// this long is then exact, and the scroll bars of a longer one keep its estimates. What
// shows, and every answer about where the text stands, is measured when needed, so a
// paste of a hundred megabytes leaves the window idle soon after it shows.
constexpr int32 kMeasureAfterChangeBytes = 512 * 1024;
// The clipboard's text, when its owner has answered a paste.
constexpr uint32 kPasteAnswer = FourCC("_tvp");
// The selection is to become the primary selection.
constexpr uint32 kOfferPrimary = FourCC("_tvo");

uint32 CurrentButtons(const BView* view) {
    BWindow* window = view->Window();
    BMessage* message = window != nullptr ? window->CurrentMessage() : nullptr;
    return message != nullptr ? uint32(message->GetInt32("buttons", B_PRIMARY_MOUSE_BUTTON))
                              : B_PRIMARY_MOUSE_BUTTON;
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

} // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags), fData(std::make_unique<Data>()) {
    fData->textRect = textRect;
    SetViewColor(LookTable::Classic().entryBackground);
    SetLowColor(LookTable::Classic().entryBackground);
    SetHighColor(LookTable::Classic().text);
    fData->flow.SetText(fData->buffer.Text());
    Prepare();
}

BTextView::~BTextView() = default;

void BTextView::SetEntryHost(TextEntryHost* host) {
    fData->host = host;
    fData->wrap = false;
    // A one-line field holds a value, not a document: its history keeps what typing and
    // a few pastes need, and always its latest step, not the megabytes a text area may.
    fData->history.SetByteLimit(256 << 10);
    Prepare();
}

// ---------------------------------------------------------------------------------
// Layout. The layout follows the font, the text rectangle and the wrapping mode; an
// entry field's rectangle follows its bounds, which its control may change while it is
// not yet in a window, so it is derived afresh before each use.

BRect BTextView::EffectiveTextRect() const {
    if (fData->host == nullptr)
        return fData->textRect;
    BRect bounds = Bounds().OffsetToCopy(0, 0);
    float inset = LookTable::Classic().entryTextInset;
    float line = fData->flow.LineHeight();
    float top = std::floor((bounds.Height() + 1 - line) / 2);
    return BRect(inset, top, std::max(inset, bounds.right - inset), top + line - 1);
}

void BTextView::Prepare() const {
    Data& d = *fData;
    BFont font;
    GetFont(&font);
    d.flow.SetFont(font.RenderSpec());
    bool oneLine = d.host != nullptr || d.resizable;
    d.flow.SetWordWrap(d.wrap && !oneLine);
    d.flow.SetAlignment(d.resizable ? B_ALIGN_LEFT : d.align);
    d.flow.SetWidth(d.resizable ? 0 : EffectiveTextRect().Width());
}

void BTextView::FitToText() {
    Data& d = *fData;
    if (!d.resizable)
        return;
    Prepare();
    BRect bounds = Bounds();
    float rightInset = bounds.Width() - d.textRect.right;
    float width = std::ceil(d.flow.Width());
    d.textRect.right = d.textRect.left + width;
    float wanted = d.textRect.right + rightInset;
    float dw = wanted - bounds.Width();
    if (dw == 0)
        return;
    // The container first: this view may follow its width, and is then set exactly.
    if (d.container != nullptr)
        d.container->ResizeBy(dw, 0);
    ResizeTo(wanted, Bounds().Height());
}

void BTextView::TextChanged(int32 from, int32 removed, int32 inserted) {
    // A change of the text itself ends composing first, so the layout has the text
    // back before it is edited; the paths that change it end it before they start.
    EndComposing();
    fData->flow.Edit(fData->buffer.Text(), from, removed, inserted);
    MeasureLater(removed + inserted);
    fData->goalX = -1;
    FitToText();
    UpdateScrollBars();
    Invalidate();
}

bool BTextView::IsShown() const {
    return Window() != nullptr && !IsHidden();
}

void BTextView::Settle() const {
    Prepare();
    Data& d = *fData;
    if (d.buffer.Length() <= kMeasureAtOnceBytes && d.flow.HasEstimates())
        d.flow.MeasureAll();
}

void BTextView::MeasureLater(int32 changed) {
    Data& d = *fData;
    if (!d.flow.HasEstimates())
        return;
    // An edit has the slices measure about as much as it changed, and a small edit of a
    // long text none: what shows is measured when it is drawn, the rest keeps its
    // estimates, and typing into a long text measures nothing in the background.
    int32 budget = kMeasureAfterChangeBytes;
    if (d.buffer.Length() <= kMeasureAtOnceBytes)
        budget = kMeasureAtOnceBytes;
    else if (changed >= 0)
        budget = changed < kMeasureAtOnceBytes
                     ? 0
                     : std::min(kMeasureAfterChangeBytes, changed + kStepBytes);
    if (d.measuring) {
        d.measureLeft = std::max(d.measureLeft, budget);
        return;
    }
    if (d.buffer.Length() <= kMeasureAtOnceBytes) {
        // A view out of the window (a tab page not chosen, say) waits until it joins
        // one, or until its geometry is needed; a view hidden in the window measures in
        // a slice of its own, after the messages waiting now.
        if (IsShown()) {
            Settle();
            return;
        }
        if (Window() == nullptr)
            return;
    }
    d.measureLeft = budget;
    PostMeasureSlice();
}

void BTextView::PostMeasureSlice() {
    Data& d = *fData;
    BLooper* looper = Looper();
    if (looper == nullptr || d.measuring || d.measureLeft <= 0)
        return;
    d.measuring = looper->PostMessage(kMeasureSlice, this) == B_OK;
}

void BTextView::MeasureSlice() {
    Data& d = *fData;
    d.measuring = false;
    // A short text comes here only while its view is hidden: nothing of it shows, but
    // its scroll bar is made exact (an answer about the text may have measured it
    // meanwhile and left the bar as it was).
    if (d.buffer.Length() <= kMeasureAtOnceBytes) {
        Settle();
        UpdateScrollBars();
        return;
    }
    // Drawing or an answer about the text may have measured everything meanwhile; then
    // there is nothing to show again.
    if (!d.flow.HasEstimates())
        return;
    // What the last message changed is shown before a slice is measured. A short text
    // in a view that shows is measured at once and shown in the same update.
    if (Window() != nullptr)
        Window()->UpdateIfNeeded();
    Prepare();
    const BRect bounds = Bounds();
    const BRect rect = EffectiveTextRect();
    const int32 caret = ShownCaret();
    const BRect before = d.flow.CaretRect(caret).OffsetByCopy(rect.LeftTop());
    const bool caretShown = bounds.Intersects(before);
    const auto start = std::chrono::steady_clock::now();
    bool more = true;
    do {
        more = d.flow.MeasureSome(kStepBytes);
        d.measureLeft -= kStepBytes;
    } while (more && d.measureLeft > 0 && std::chrono::steady_clock::now() - start < kSliceTime);
    // Estimates made exact move what follows them: a caret that was in view stays there.
    if (caretShown)
        ScrollToShown(caret);
    else
        UpdateScrollBars();
    Invalidate();
    if (more)
        PostMeasureSlice();
}

// ---------------------------------------------------------------------------------
// Hooks.

void BTextView::AttachedToWindow() {
    BView::AttachedToWindow();
    MeasureLater();
    UpdateScrollBars();
}

void BTextView::DetachedFromWindow() {
    EndComposing();
    fData->tracking = false;
    fData->focused = false;
    fData->measuring = false; // a slice still queued is dropped with the view's messages
    fData->offering = false;
    BView::DetachedFromWindow();
}

void BTextView::Draw(BRect updateRect) {
    (void)updateRect;
    Painter* painter = RenderPainter();
    if (painter == nullptr)
        return;
    Settle();
    const Data& d = *fData;
    const LookTable& look = LookTable::Classic();
    BRect rect = EffectiveTextRect();
    // Only the focus view shows its selection; the others keep it for when the focus
    // comes back, so one highlight on screen always says where keys go.
    // Text being composed stands in for the selection it will replace.
    int32 from = 0, to = 0;
    if (d.selectable && d.focused && d.buffer.HasSelection() && !d.composing) {
        from = d.buffer.SelectionStart();
        to = d.buffer.SelectionEnd();
    }
    rgb_color textColor = HighColor();
    if (d.host != nullptr && !d.host->EntryEnabled())
        textColor = look.disabledText;
    d.flow.Draw(*painter, rect.LeftTop(), textColor, from, to, look.selection);
    if (d.composing) {
        // Underlined along the bottom of each line it covers.
        const int32 end = d.composeAt + int32(d.preedit.size());
        for (BRect part : d.flow.SelectionRects(d.composeAt, end)) {
            part.OffsetBy(rect.LeftTop());
            painter->FillRect(BRect(part.left, part.bottom, part.right, part.bottom), textColor);
        }
    }
    const bool caretShows = d.composing ? d.preeditCursor >= 0 : !d.buffer.HasSelection();
    if (d.focused && d.editable && caretShows) {
        BRect caret = d.flow.CaretRect(ShownCaret()).OffsetByCopy(rect.LeftTop());
        painter->FillRect(caret, look.caret);
    }
}

void BTextView::MouseDown(BPoint where) {
    Data& d = *fData;
    if (!d.editable && !d.selectable)
        return;
    const uint32 buttons = CurrentButtons(this);
    const bool middle =
        (buttons & B_TERTIARY_MOUSE_BUTTON) != 0 && (buttons & B_PRIMARY_MOUSE_BUTTON) == 0;
    // The middle button pastes the primary selection where it clicks; a text only to
    // be read offers its selection but takes none.
    if (middle && !d.editable)
        return;
    // A click ends composing where it stands, and lands on the text as it is then.
    EndComposing();
    if (!IsFocus())
        MakeFocus(true);
    if (middle) {
        // A drag that ended a moment ago offers its selection before the click takes it.
        if (d.offering) {
            d.offering = false;
            SetPrimaryFromSelection();
        }
        d.buffer.MoveCaretTo(OffsetAt(where), false);
        d.goalX = -1;
        SelectionChanged(false);
        RequestPaste(true);
        return;
    }
    if (!d.selectable) {
        d.buffer.MoveCaretTo(OffsetAt(where), false);
        SelectionChanged(false);
        return;
    }
    int32 offset = OffsetAt(where);
    const bool shift = (CurrentModifiers(this) & B_SHIFT_KEY) != 0;
    const int32 clicks = CurrentClicks(this);
    if (clicks == 2) {
        int32 start = 0, end = 0;
        Settle();
        d.flow.WordAt(offset, &start, &end);
        d.buffer.Select(start, end);
    } else if (clicks >= 3) {
        d.buffer.Select(d.buffer.LineStart(offset), d.buffer.LineEnd(offset));
    } else {
        d.buffer.MoveCaretTo(offset, shift);
        d.tracking = true;
        SetMouseEventMask(B_POINTER_EVENTS);
    }
    d.goalX = -1;
    SelectionChanged(true);
}

void BTextView::ExtendTracking(BPoint where) {
    Data& d = *fData;
    int32 offset = OffsetAt(where);
    if (offset == d.buffer.Caret())
        return;
    d.buffer.MoveCaretTo(offset, true);
    SelectionChanged(true);
}

void BTextView::MouseUp(BPoint where) {
    const bool tracked = fData->tracking;
    if (tracked)
        ExtendTracking(where);
    fData->tracking = false;
    if (tracked)
        OfferPrimary();
}

void BTextView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {
    (void)transit;
    (void)dragMessage;
    if (!fData->tracking)
        return;
    uint32 buttons = 0;
    BMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    if (current != nullptr)
        buttons = uint32(current->GetInt32("buttons", B_PRIMARY_MOUSE_BUTTON));
    if (buttons == 0) {
        // The button went up where this view did not see it.
        fData->tracking = false;
        OfferPrimary();
        return;
    }
    ExtendTracking(where);
}

void BTextView::KeyDown(const char* bytes, int32 numBytes) {
    Data& d = *fData;
    if (bytes == nullptr || numBytes <= 0)
        return;
    // A key the input method let through acts on the text, not on what it composed.
    EndComposing();
    const uint32 modifiers = CurrentModifiers(this);
    // Shortcuts go by the key's Latin meaning, so the text a shortcut key typed (Cyrillic,
    // say) may be longer than one byte.
    BWindow* window = Window();
    const char shortcut = ShortcutCharacter(window != nullptr ? window->CurrentMessage() : nullptr);
    // A text only to be read scrolls by the keys that would move an editing caret.
    if (!d.editable) {
        auto* scrollView = dynamic_cast<BScrollView*>(Parent());
        if (scrollView != nullptr && scrollView->Target() == this &&
            KeyScrolling::Scroll(scrollView->ScrollBar(B_VERTICAL), bytes, numBytes, modifiers))
            return;
    }
    const EditKey key = EditCommandFor(bytes, numBytes, shortcut, modifiers);
    const bool movable = d.selectable || d.editable;
    const bool extend = key.extend && d.selectable;
    switch (key.command) {
    case EditCommand::kNone:
        BView::KeyDown(bytes, numBytes);
        return;
    case EditCommand::kUndo:
    case EditCommand::kRedo:
        if (!d.editable) {
            BView::KeyDown(bytes, numBytes);
            return;
        }
        ApplyHistory(key.command == EditCommand::kRedo);
        return;
    case EditCommand::kSelectAll:
        SelectAll();
        OfferPrimary();
        return;
    case EditCommand::kCopy:
        Copy();
        return;
    case EditCommand::kCut:
        Cut();
        return;
    case EditCommand::kPaste:
        Paste();
        return;
    case EditCommand::kMoveLeft:
    case EditCommand::kMoveRight:
        if (!movable)
            return;
        MoveVisually(key.command == EditCommand::kMoveLeft ? -1 : 1, extend);
        return;
    case EditCommand::kMoveUp:
    case EditCommand::kMoveDown:
        if (movable)
            MoveVertically(key.command == EditCommand::kMoveUp ? -1 : 1, extend);
        return;
    case EditCommand::kPageUp:
    case EditCommand::kPageDown: {
        if (!movable)
            return;
        int32 page = std::max(1, int32((Bounds().Height() + 1) / d.flow.LineHeight()) - 1);
        MoveVertically(key.command == EditCommand::kPageUp ? -page : page, extend);
        return;
    }
    case EditCommand::kLineStart:
    case EditCommand::kLineEnd:
        if (movable)
            MoveToLineEdge(key.command == EditCommand::kLineEnd, extend);
        return;
    case EditCommand::kDeleteBackward:
    case EditCommand::kDeleteForward: {
        if (!d.editable)
            return;
        const bool backward = key.command == EditCommand::kDeleteBackward;
        int32 from = 0, to = 0;
        d.buffer.DeletionRange(backward, &from, &to);
        if (from < to) {
            using Kind = EditHistory::Kind;
            const Kind kind = d.buffer.HasSelection() ? Kind::kOther
                              : backward              ? Kind::kDeleteBackward
                                                      : Kind::kDeleteForward;
            d.history.Record(
                kind, from,
                std::string_view(d.buffer.Text()).substr(size_t(from), size_t(to - from)), {},
                d.buffer.Anchor(), d.buffer.Caret());
            d.buffer.Erase(from, to);
            UserDeleted(from, to);
        }
        ScrollToOffset(d.buffer.Caret());
        return;
    }
    case EditCommand::kNewLine:
        if (d.host != nullptr) {
            d.host->EntryCommitted();
            return;
        }
        if (d.editable)
            ReplaceByUser("\n", true);
        return;
    case EditCommand::kTab:
        if (d.host != nullptr) {
            d.host->EntryTabbed(bytes, numBytes);
            return;
        }
        if (d.editable && !key.extend) {
            ReplaceByUser("\t", true);
            return;
        }
        BView::KeyDown(bytes, numBytes);
        return;
    case EditCommand::kType:
        if (d.editable)
            ReplaceByUser(std::string(bytes, size_t(numBytes)), true);
        return;
    }
}

void BTextView::MakeFocus(bool focus) {
    BView::MakeFocus(focus);
    // Focus moves only within a window; a detached view keeps none.
    bool now = Window() != nullptr && IsFocus();
    if (now == fData->focused)
        return;
    fData->focused = now;
    if (!now) {
        fData->tracking = false;
        // What was being composed is dropped with the focus.
        EndComposing();
    }
    Invalidate();
    if (fData->host != nullptr)
        fData->host->EntryFocusChanged(now);
}

void BTextView::FrameResized(float newWidth, float newHeight) {
    BView::FrameResized(newWidth, newHeight);
    UpdateScrollBars();
    Invalidate();
}

void BTextView::WindowActivated(bool active) {
    BView::WindowActivated(active);
    if (fData->focused)
        Invalidate();
}

void BTextView::MessageReceived(BMessage* message) {
    switch (message->what) {
    case B_CUT:
        Cut();
        return;
    case B_COPY:
        Copy();
        return;
    case B_PASTE:
        Paste();
        return;
    case B_SELECT_ALL:
        SelectAll();
        return;
    case kMeasureSlice:
        MeasureSlice();
        return;
    case B_INPUT_METHOD_EVENT:
        InputMethodEvent(message);
        return;
    case kOfferPrimary:
        fData->offering = false;
        SetPrimaryFromSelection();
        return;
    case kPasteAnswer: {
        std::string text;
        {
            std::lock_guard guard(fData->pastes->lock);
            if (fData->pastes->texts.empty())
                return;
            text = std::move(fData->pastes->texts.front());
            fData->pastes->texts.pop_front();
        }
        if (AcceptsPaste() && !text.empty()) {
            EndComposing();
            ReplaceByUser(std::move(text), false);
        }
        return;
    }
    default:
        BView::MessageReceived(message);
    }
}

void BTextView::SetFont(const BFont* font, uint32 mask) {
    BView::SetFont(font, mask);
    Prepare();
    FitToText();
    UpdateScrollBars();
    Invalidate();
}

// ---------------------------------------------------------------------------------
// Text.

void BTextView::SetText(const char* text, const text_run_array* runs) {
    SetText(text, text != nullptr ? int32(std::strlen(text)) : 0, runs);
}

void BTextView::SetText(const char* text, int32 length, const text_run_array* runs) {
    (void)runs;
    std::string_view bytes;
    if (text != nullptr && length > 0)
        bytes = std::string_view(text, size_t(length));
    Data& d = *fData;
    // Where nothing but the text changes (no caret or highlight shows, nothing scrolls or
    // resizes), only the lines that differ are drawn again: those of the old text and of
    // the new one, each as wide as its text. Finding them takes the caret's place before
    // every byte of both texts, so a long text is drawn again whole instead.
    const bool plain = IsShown() && !d.composing && !d.focused && !d.resizable &&
                       Bounds().LeftTop() == BPoint(0, 0) &&
                       d.buffer.Text().size() <= size_t(kMeasureAtOnceBytes) &&
                       bytes.size() <= size_t(kMeasureAtOnceBytes);
    std::vector<LaidOutLine> before;
    const BPoint origin = EffectiveTextRect().LeftTop();
    const bool narrow = plain && LaidOutLines(d.flow, d.buffer.Text(), origin, &before);
    EndComposing();
    d.buffer.SetText(d.host != nullptr ? std::string_view(OneLine(std::string(bytes))) : bytes);
    d.flow.SetText(d.buffer.Text());
    // A text put in from outside starts a history of its own.
    d.history.Clear();
    MeasureLater();
    d.goalX = -1;
    FitToText();
    // A new text is read from its beginning.
    ScrollTo(0, 0);
    UpdateScrollBars();
    std::vector<LaidOutLine> after;
    if (!narrow || !LaidOutLines(d.flow, d.buffer.Text(), origin, &after)) {
        Invalidate();
        return;
    }
    for (size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
        if (i < before.size() && i < after.size()) {
            if (!(before[i] == after[i]))
                Invalidate(ChangedSpan(before[i], after[i]));
            continue;
        }
        if (i < before.size())
            Invalidate(before[i].rect);
        if (i < after.size())
            Invalidate(after[i].rect);
    }
}

const char* BTextView::Text() const {
    return fData->buffer.Text().c_str();
}

int32 BTextView::TextLength() const {
    return fData->buffer.Length();
}

void BTextView::Insert(const char* text, const text_run_array* runs) {
    Insert(fData->buffer.SelectionStart(), text, text != nullptr ? int32(std::strlen(text)) : 0,
           runs);
}

void BTextView::Insert(int32 offset, const char* text, int32 length, const text_run_array* runs) {
    (void)runs;
    if (text == nullptr || length <= 0)
        return;
    std::string bytes(text, size_t(length));
    if (fData->host != nullptr)
        bytes = OneLine(std::move(bytes));
    EndComposing();
    offset = fData->buffer.Clamp(offset);
    int32 n = fData->buffer.Insert(offset, bytes);
    if (n > 0) {
        // The steps recorded so far no longer fit the text.
        fData->history.Clear();
        TextChanged(offset, 0, n);
    }
}

void BTextView::Delete() {
    Delete(fData->buffer.SelectionStart(), fData->buffer.SelectionEnd());
}

void BTextView::Delete(int32 startOffset, int32 endOffset) {
    EndComposing();
    int32 from = fData->buffer.Clamp(std::min(startOffset, endOffset));
    int32 n = fData->buffer.Erase(startOffset, endOffset);
    if (n > 0) {
        fData->history.Clear();
        TextChanged(from, n, 0);
    }
}

void BTextView::InsertText(const char* text, int32 length, int32 offset,
                           const text_run_array* runs) {
    (void)text;
    (void)length;
    (void)offset;
    (void)runs;
}

void BTextView::DeleteText(int32 fromOffset, int32 toOffset) {
    (void)fromOffset;
    (void)toOffset;
}

void BTextView::UserInserted(int32 offset, int32 length) {
    TextChanged(offset, 0, length);
    InsertText(fData->buffer.Text().c_str() + offset, length, offset, nullptr);
    if (fData->host != nullptr)
        fData->host->EntryModified();
}

void BTextView::UserDeleted(int32 from, int32 to) {
    TextChanged(from, to - from, 0);
    DeleteText(from, to);
    if (fData->host != nullptr)
        fData->host->EntryModified();
}

void BTextView::ReplaceByUser(std::string text, bool typing) {
    Data& d = *fData;
    if (d.host != nullptr)
        text = OneLine(std::move(text));
    const int32 anchor = d.buffer.Anchor(), caret = d.buffer.Caret();
    int32 from = d.buffer.SelectionStart(), to = d.buffer.SelectionEnd();
    std::string removed = d.buffer.Text().substr(size_t(from), size_t(to - from));
    if (from != to) {
        d.buffer.Erase(from, to);
        UserDeleted(from, to);
    }
    int32 at = d.buffer.Caret();
    int32 n = d.buffer.ReplaceSelectionOwned(std::move(text));
    d.history.Record(typing ? EditHistory::Kind::kTyping : EditHistory::Kind::kOther, at, removed,
                     std::string_view(d.buffer.Text()).substr(size_t(at), size_t(n)), anchor,
                     caret);
    if (n > 0)
        UserInserted(at, n);
    ScrollToOffset(d.buffer.Caret());
}

void BTextView::ApplyHistory(bool redo) {
    Data& d = *fData;
    EditHistory::Change change;
    if (!(redo ? d.history.Redo(d.buffer, &change) : d.history.Undo(d.buffer, &change)))
        return;
    TextChanged(change.at, change.removed, change.inserted);
    if (change.removed > 0)
        DeleteText(change.at, change.at + change.removed);
    if (change.inserted > 0)
        InsertText(d.buffer.Text().c_str() + change.at, change.inserted, change.at, nullptr);
    if (d.host != nullptr)
        d.host->EntryModified();
    ScrollToOffset(d.buffer.Caret());
}

// ---------------------------------------------------------------------------------
// Selection and caret moves.

void BTextView::SelectionChanged(bool scroll) {
    // The caret moved away from where the last step was typed.
    fData->history.Close();
    if (scroll)
        ScrollToOffset(fData->buffer.Caret());
    Invalidate();
    OfferPrimary();
}

void BTextView::OfferPrimary() {
    Data& d = *fData;
    // A drag offers its selection when the button goes up.
    if (d.offering || d.tracking || !d.selectable || !d.buffer.HasSelection())
        return;
    BLooper* looper = Looper();
    if (looper == nullptr)
        return;
    d.offering = looper->PostMessage(kOfferPrimary, this) == B_OK;
}

void BTextView::SetPrimaryFromSelection() {
    const Data& d = *fData;
    if (d.tracking || !d.selectable || !d.buffer.HasSelection())
        return;
    if (Display* display = Display::Current())
        display->SetPrimarySelection(d.buffer.SelectedText());
}

void BTextView::Select(int32 startOffset, int32 endOffset) {
    EndComposing();
    if (!fData->selectable)
        endOffset = startOffset;
    if (startOffset > endOffset)
        std::swap(startOffset, endOffset);
    fData->buffer.Select(startOffset, endOffset);
    fData->history.Close();
    fData->goalX = -1;
    Invalidate();
}

void BTextView::SelectAll() {
    Select(0, TextLength());
}

void BTextView::GetSelection(int32* startOffset, int32* endOffset) const {
    if (startOffset != nullptr)
        *startOffset = fData->buffer.SelectionStart();
    if (endOffset != nullptr)
        *endOffset = fData->buffer.SelectionEnd();
}

void BTextView::MoveVertically(int32 lines, bool extend) {
    Data& d = *fData;
    Settle();
    int32 caret = d.buffer.Caret();
    if (!extend && d.buffer.HasSelection())
        caret = lines < 0 ? d.buffer.SelectionStart() : d.buffer.SelectionEnd();
    if (d.goalX < 0)
        d.goalX = d.flow.PointAt(caret).x;
    int32 line = d.flow.LineForOffset(caret) + lines;
    int32 target;
    if (line < 0) {
        target = 0;
    } else if (line >= d.flow.CountLines()) {
        target = d.buffer.Length();
    } else {
        TextLayout::Line l = d.flow.LineAt(line);
        target = d.flow.OffsetAt(BPoint(d.goalX, l.top + l.height / 2));
    }
    float goal = d.goalX;
    d.buffer.MoveCaretTo(target, extend);
    SelectionChanged(true);
    d.goalX = goal;
}

// Left and Right go the way the text shows, through runs of either direction. Without
// Shift a selection collapses to its end on that side.
void BTextView::MoveVisually(int direction, bool extend) {
    Data& d = *fData;
    Settle();
    int32 target = 0;
    if (!extend && d.buffer.HasSelection()) {
        const int32 caret = d.buffer.Caret(), anchor = d.buffer.Anchor();
        const BPoint c = d.flow.PointAt(caret), a = d.flow.PointAt(anchor);
        // On one line the side is where each end shows; across lines, text order.
        const bool caretFirst = c.y == a.y ? c.x < a.x : caret < anchor;
        target = (direction < 0) == caretFirst ? caret : anchor;
    } else {
        target = d.flow.VisualMove(d.buffer.Caret(), direction);
    }
    d.buffer.MoveCaretTo(target, extend);
    d.goalX = -1;
    SelectionChanged(true);
}

void BTextView::MoveToLineEdge(bool end, bool extend) {
    Data& d = *fData;
    Settle();
    int32 caret = d.buffer.Caret();
    TextLayout::Line line = d.flow.LineAt(d.flow.LineForOffset(caret));
    int32 target = end ? line.end : line.start;
    if (end && line.end > line.start && line.end < d.buffer.Length() &&
        d.buffer.Text()[size_t(line.end)] != '\n') {
        // A wrapped line: its end is the start of the next line, so stop before the
        // blank it wrapped at.
        int32 before = d.buffer.PreviousCharacter(line.end);
        char c = d.buffer.Text()[size_t(before)];
        if (c == ' ' || c == '\t')
            target = before;
    }
    d.buffer.MoveCaretTo(target, extend);
    d.goalX = -1;
    SelectionChanged(true);
}

// ---------------------------------------------------------------------------------
// Clipboard.

void BTextView::Cut() {
    if (!fData->editable || !fData->buffer.HasSelection())
        return;
    EndComposing();
    Copy();
    Data& d = *fData;
    const int32 from = d.buffer.SelectionStart(), to = d.buffer.SelectionEnd();
    d.history.Record(EditHistory::Kind::kOther, from,
                     std::string_view(d.buffer.Text()).substr(size_t(from), size_t(to - from)), {},
                     d.buffer.Anchor(), d.buffer.Caret());
    d.buffer.Erase(from, to);
    UserDeleted(from, to);
    ScrollToOffset(d.buffer.Caret());
}

void BTextView::Copy() {
    if (!fData->selectable || !fData->buffer.HasSelection())
        return;
    if (Display* display = Display::Current())
        display->SetClipboardText(fData->buffer.SelectedText());
}

void BTextView::Paste() {
    RequestPaste(false);
}

void BTextView::RequestPaste(bool primary) {
    if (!AcceptsPaste())
        return;
    Display* display = Display::Current();
    if (display == nullptr)
        return;
    // The selection's owner may be another program that answers later, or never: the
    // answer comes back as a message, and no answer leaves the text as it is.
    auto done = [self = BMessenger(this), inbox = fData->pastes](std::optional<std::string> text) {
        if (!text)
            return;
        {
            std::lock_guard guard(inbox->lock);
            inbox->texts.push_back(std::move(*text));
        }
        BMessage answer(kPasteAnswer);
        self.SendMessage(&answer);
    };
    if (primary)
        display->RequestPrimarySelection(std::move(done));
    else
        display->RequestClipboardText(std::move(done));
}

bool BTextView::AcceptsPaste() const {
    return fData->editable;
}

// ---------------------------------------------------------------------------------
// Settings.

void BTextView::SetTextRect(BRect rect) {
    fData->textRect = rect;
    Prepare();
    FitToText();
    UpdateScrollBars();
    Invalidate();
}

BRect BTextView::TextRect() const {
    return EffectiveTextRect();
}

void BTextView::MakeEditable(bool editable) {
    if (editable == fData->editable)
        return;
    fData->editable = editable;
    if (!editable)
        EndComposing();
    Invalidate();
}

bool BTextView::IsEditable() const {
    return fData->editable;
}

void BTextView::MakeSelectable(bool selectable) {
    if (selectable == fData->selectable)
        return;
    fData->selectable = selectable;
    if (!selectable)
        fData->buffer.MoveCaretTo(fData->buffer.Caret(), false);
    Invalidate();
}

bool BTextView::IsSelectable() const {
    return fData->selectable;
}

void BTextView::MakeResizable(bool resize, BView* container) {
    fData->resizable = resize;
    fData->container = resize ? container : nullptr;
    Prepare();
    FitToText();
    Invalidate();
}

bool BTextView::IsResizable() const {
    return fData->resizable;
}

void BTextView::SetAlignment(alignment flag) {
    if (flag == fData->align)
        return;
    fData->align = flag;
    Prepare();
    Invalidate();
}

alignment BTextView::Alignment() const {
    return fData->align;
}

void BTextView::SetWordWrap(bool wrap) {
    if (wrap == fData->wrap)
        return;
    fData->wrap = wrap;
    Prepare();
    UpdateScrollBars();
    Invalidate();
}

bool BTextView::DoesWordWrap() const {
    return fData->wrap;
}

void BTextView::SetTabWidth(float width) {
    fData->flow.SetTabWidth(width);
    UpdateScrollBars();
    Invalidate();
}

float BTextView::TabWidth() const {
    Prepare();
    return fData->flow.TabWidth();
}

void BTextView::SetMaxBytes(int32 max) {
    fData->buffer.SetMaxBytes(max);
}

int32 BTextView::MaxBytes() const {
    return fData->buffer.MaxBytes();
}

// ---------------------------------------------------------------------------------
// Geometry of the text, in the view's coordinates.

int32 BTextView::CountLines() const {
    Settle();
    return fData->flow.CountLines();
}

int32 BTextView::CurrentLine() const {
    Settle();
    return fData->flow.LineForOffset(ShownCaret());
}

float BTextView::LineHeight(int32 lineNumber) const {
    Settle();
    return fData->flow.LineAt(lineNumber).height;
}

float BTextView::TextHeight(int32 startLine, int32 endLine) const {
    Settle();
    const TextFlow& flow = fData->flow;
    int32 last = flow.CountLines() - 1;
    startLine = std::clamp(startLine, 0, last);
    endLine = std::clamp(endLine, startLine, last);
    TextLayout::Line end = flow.LineAt(endLine);
    return end.top + end.height - flow.LineAt(startLine).top;
}

int32 BTextView::OffsetAt(BPoint point) const {
    Settle();
    BRect rect = EffectiveTextRect();
    return TextOffset(fData->flow.OffsetAt(point - rect.LeftTop()));
}

BPoint BTextView::PointAt(int32 offset, float* height) const {
    Settle();
    return fData->flow.PointAt(ShownOffset(fData->buffer.Clamp(offset)), height) +
           EffectiveTextRect().LeftTop();
}

void BTextView::ScrollToOffset(int32 offset) {
    ScrollToShown(ShownOffset(fData->buffer.Clamp(offset)));
}

void BTextView::ScrollToShown(int32 shownOffset) {
    Settle();
    const Data& d = *fData;
    BRect rect = EffectiveTextRect();
    BRect caret = d.flow.CaretRect(shownOffset).OffsetByCopy(rect.LeftTop());
    BRect bounds = Bounds();
    float x = bounds.left, y = bounds.top;
    if (caret.top < bounds.top)
        y = caret.top;
    else if (caret.bottom > bounds.bottom)
        y = caret.bottom - bounds.Height();
    // The margins of the text rectangle stay in view as the caret comes near them.
    const float rightMargin = std::max(0.0f, bounds.Width() - rect.right);
    if (caret.left < bounds.left + rect.left)
        x = caret.left - rect.left;
    else if (caret.right > bounds.right - rightMargin)
        x = caret.right + rightMargin - bounds.Width();
    float contentBottom = rect.top + d.flow.Height() + std::max(0.0f, rect.top);
    y = std::clamp(y, 0.0f, std::max(0.0f, contentBottom - (bounds.Height() + 1)));
    if (caret.top - d.flow.LineHeight() < rect.top)
        y = 0;
    x = std::max(0.0f, x);
    if (x != bounds.left || y != bounds.top)
        ScrollTo(x, y);
    UpdateScrollBars();
}

// ---------------------------------------------------------------------------------
// Input methods.

void BTextView::InputMethodEvent(BMessage* message) {
    Data& d = *fData;
    switch (message->GetInt32("be:opcode", -1)) {
    case B_INPUT_METHOD_CHANGED: {
        std::string text;
        message->FindString("be:string", &text);
        if (message->GetBool("be:confirmed")) {
            EndComposing();
            // Finished text goes in as typed text does: it replaces the selection, keeps
            // to the limits and is one step with the typing around it.
            if (d.editable && !text.empty())
                ReplaceByUser(text, true);
        } else if (text.empty()) {
            EndComposing();
        } else {
            Compose(text, message->GetInt32("be:selection", -1));
        }
        return;
    }
    case B_INPUT_METHOD_STOPPED:
        EndComposing();
        return;
    default:
        return;
    }
}

void BTextView::Compose(const std::string& preedit, int32 cursor) {
    Data& d = *fData;
    if (!d.editable)
        return;
    const std::string text = d.host != nullptr ? OneLine(preedit) : preedit;
    const int32 old = int32(d.preedit.size());
    if (!d.composing) {
        d.composing = true;
        d.composeAt = d.buffer.SelectionStart();
        d.shown = d.buffer.Text();
        d.flow.Rebind(d.shown);
        d.shown.insert(size_t(d.composeAt), text);
        d.flow.Edit(d.shown, d.composeAt, 0, int32(text.size()));
    } else {
        d.shown.replace(size_t(d.composeAt), size_t(old), text);
        d.flow.Edit(d.shown, d.composeAt, old, int32(text.size()));
    }
    d.preedit = text;
    // A caret offset inside a character is taken to its end.
    if (cursor < 0 || cursor > int32(text.size())) {
        cursor = cursor < 0 ? -1 : int32(text.size());
    } else {
        while (cursor < int32(text.size()) && (uint8(text[size_t(cursor)]) & 0xC0) == 0x80)
            ++cursor;
    }
    d.preeditCursor = cursor;
    d.goalX = -1;
    MeasureLater();
    FitToText();
    ScrollToShown(ShownCaret());
    Invalidate();
}

void BTextView::EndComposing() {
    Data& d = *fData;
    if (!d.composing)
        return;
    const int32 length = int32(d.preedit.size());
    d.composing = false;
    d.shown.erase(size_t(d.composeAt), size_t(length));
    d.flow.Edit(d.shown, d.composeAt, length, 0);
    d.flow.Rebind(d.buffer.Text());
    d.shown = std::string();
    d.preedit.clear();
    d.preeditCursor = -1;
    MeasureLater();
    FitToText();
    UpdateScrollBars();
    Invalidate();
}

int32 BTextView::ShownOffset(int32 offset) const {
    const Data& d = *fData;
    if (!d.composing || offset < d.composeAt)
        return offset;
    return offset + int32(d.preedit.size());
}

int32 BTextView::TextOffset(int32 shownOffset) const {
    const Data& d = *fData;
    if (!d.composing || shownOffset <= d.composeAt)
        return shownOffset;
    const int32 end = d.composeAt + int32(d.preedit.size());
    return shownOffset < end ? d.composeAt : shownOffset - int32(d.preedit.size());
}

int32 BTextView::ShownCaret() const {
    const Data& d = *fData;
    if (!d.composing)
        return d.buffer.Caret();
    return d.composeAt + (d.preeditCursor >= 0 ? d.preeditCursor : int32(d.preedit.size()));
}

bool BTextView::TextInputCaret(BRect* caret) const {
    BWindow* window = Window();
    if (!fData->editable || window == nullptr)
        return false;
    Settle();
    BRect rect = fData->flow.CaretRect(ShownCaret()).OffsetByCopy(EffectiveTextRect().LeftTop());
    *caret = window->ConvertFromScreen(ConvertToScreen(rect));
    return true;
}

BPointerShape BTextView::PointerShape() const {
    return fData->editable || fData->selectable ? BPointerShape::Text : BPointerShape::Arrow;
}

void BTextView::ScrollToSelection() {
    ScrollToOffset(fData->buffer.Caret());
}

void BTextView::UpdateScrollBars() {
    auto* scrollView = dynamic_cast<BScrollView*>(Parent());
    if (scrollView == nullptr || scrollView->Target() != this)
        return;
    BScrollBar* bar = scrollView->ScrollBar(B_VERTICAL);
    if (bar == nullptr)
        return;
    // A view that does not show keeps its estimate until it is shown.
    if (IsShown())
        Settle();
    else
        Prepare();
    BRect rect = EffectiveTextRect();
    BRect bounds = Bounds();
    float visible = bounds.Height() + 1;
    float content = rect.top + fData->flow.Height() + std::max(0.0f, rect.top);
    float line = fData->flow.LineHeight();
    bar->SetRange(0, std::max(0.0f, std::ceil(content - visible)));
    bar->SetProportion(content > 0 ? std::min(1.0f, visible / content) : 1.0f);
    bar->SetSteps(line, std::max(line, visible - line));
    bar->SetValue(bounds.top);
}

void BTextView::GetAccessibleInfo(AccessibleInfo* info) const {
    info->role = AccessibleRole::Text;
    info->states = kAccessibleEnabled | kAccessibleSensitive | kAccessibleMultiLine;
    if (IsEditable())
        info->states |= kAccessibleEditable | kAccessibleFocusable;
    if (IsSelectable())
        info->states |= kAccessibleSelectableText | kAccessibleFocusable;
    info->hasText = true;
    info->text.text = Text();
    GetSelection(&info->text.selectionStart, &info->text.selectionEnd);
    info->text.caret = info->text.selectionEnd;
}
