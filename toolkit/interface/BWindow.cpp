#include "toolkit/interface/BWindow.h"

#include "toolkit/accessibility/Accessibility.h"
#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/app/SystemQuit.h"
#include "toolkit/display/Display.h"
#include "toolkit/interface/AccessibleTreeBuilder.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTabView.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/DirtyRegion.h"
#include "toolkit/interface/FocusNavigator.h"
#include "toolkit/interface/FramePool.h"
#include "toolkit/interface/KeyShortcut.h"
#include "toolkit/interface/PointerRouter.h"
#include "toolkit/interface/ViewWalker.h"
#include "toolkit/interface/WindowEventSink.h"
#include "toolkit/kernel/SystemTime.h"
#include "toolkit/kernel/Thread.h"
#include "toolkit/render/Canvas.h"
#include "toolkit/render/Painter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Asks the window thread to come round and draw; it carries nothing.
constexpr uint32 kUpdate = FourCC("_wup");
// Marks a B_WINDOW_MOVED or B_WINDOW_RESIZED that the window posted to itself after
// changing its own frame: only the hook is left to run.
constexpr const char* kOwnChange = "_own";

window_look LookFor(window_type type) {
    switch (type) {
    case B_MODAL_WINDOW:
        return B_MODAL_WINDOW_LOOK;
    case B_DOCUMENT_WINDOW:
        return B_DOCUMENT_WINDOW_LOOK;
    case B_BORDERED_WINDOW:
        return B_BORDERED_WINDOW_LOOK;
    case B_FLOATING_WINDOW:
        return B_FLOATING_WINDOW_LOOK;
    default:
        return B_TITLED_WINDOW_LOOK;
    }
}

window_feel FeelFor(window_type type) {
    switch (type) {
    case B_MODAL_WINDOW:
        return B_MODAL_APP_WINDOW_FEEL;
    case B_FLOATING_WINDOW:
        return B_FLOATING_APP_WINDOW_FEEL;
    default:
        return B_NORMAL_WINDOW_FEEL;
    }
}

DisplayWindowKind KindFor(window_look look, window_feel feel) {
    switch (feel) {
    case B_MODAL_APP_WINDOW_FEEL:
    case B_MODAL_SUBSET_WINDOW_FEEL:
    case B_MODAL_ALL_WINDOW_FEEL:
        return DisplayWindowKind::Modal;
    case B_FLOATING_APP_WINDOW_FEEL:
    case B_FLOATING_SUBSET_WINDOW_FEEL:
    case B_FLOATING_ALL_WINDOW_FEEL:
        return DisplayWindowKind::Floating;
    default:
        return look == B_MODAL_WINDOW_LOOK ? DisplayWindowKind::Modal : DisplayWindowKind::Titled;
    }
}

// Pixels covered by a frame side: a BRect includes both edges.
int PixelSpan(float extent) {
    return std::max(0, int(std::lround(extent)) + 1);
}

} // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32)
    : BLooper(title) {
    Init(frame, title, LookFor(type), FeelFor(type), flags);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32)
    : BLooper(title) {
    Init(frame, title, look, feel, flags);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel,
                   uint32 flags) {
    fTitle = title != nullptr ? title : "";
    fLook = look;
    fFeel = feel;
    fFlags = flags;
    fFrame = frame;
    fSink = std::make_shared<WindowEventSink>(this);
    fRouter = std::make_unique<PointerRouter>(*this);
    fDirty = std::make_unique<DirtyRegion>();
    fFrames = std::make_unique<FramePool>();
    fTopView.reset(new BView(BView::TopViewTag{}, Bounds()));
    fTopView->fWindow = this;
    AddHandler(fTopView.get());
    fTopView->SetNextHandler(this);
    fDirty->Include(Bounds(), Bounds());
    BApplication::RegisterWindow(this);
}

BWindow::~BWindow() {
    BApplication::UnregisterWindow(this);
    TearDown();
}

void BWindow::TearDown() {
    if (fTornDown)
        return;
    fTornDown = true;
    fSink->Disconnect();
    AccessibleTreeBuilder::WindowClosed(this);
    // The views leave with their detach hooks while the window is still whole.
    for (int guard = 0; fTopView->CountChildren() > 0 && guard < 100000; ++guard) {
        BView* child = fTopView->ChildAt(0);
        fTopView->RemoveChild(child);
        if (child->fParent == nullptr)
            delete child;
    }
    fFocus = nullptr;
    fRouter->Reset();
    RemoveHandler(fTopView.get());
    fTopView->fWindow = nullptr;
    fTopView.reset();
    if (Display* display = NativeDisplay()) {
        display->DestroyWindow(fNativeId);
        fNativeId = 0;
    }
}

// ---------------------------------------------------------------------------------
// Life cycle.

void BWindow::Quit() {
    // From another thread the window's own thread is idle (we hold the lock), so the
    // views can go now, while the whole window object still exists. From the window's
    // own thread a hook of one of the views may be on the stack: the views then go
    // when the loop has unwound and deletes the window.
    // Quit belongs under the lock; a caller that forgot it gets it here, so that the
    // views are not torn down under a dispatching window thread.
    if (!IsLocked() && !Lock())
        return;
    const bool ownThread = Thread() >= 0 && find_thread(nullptr) == Thread();
    if (!ownThread)
        TearDown();
    else if (Display* display = NativeDisplay())
        display->HideWindow(fNativeId);
    BLooper::Quit();
}

bool BWindow::QuitRequested() {
    return true;
}

void BWindow::Show() {
    Lock();
    if (--fShowLevel == 0) {
        if (fNativeId == 0)
            CreateNativeWindow();
        if (Display* display = NativeDisplay())
            display->ShowWindow(fNativeId);
        InvalidateArea(Bounds());
    }
    const bool start = Thread() < 0;
    Unlock();
    if (start)
        Run();
    Lock();
    if (!fDirty->IsEmpty())
        RequestUpdate();
    Unlock();
}

void BWindow::Hide() {
    Lock();
    if (++fShowLevel == 1) {
        if (Display* display = NativeDisplay())
            display->HideWindow(fNativeId);
    }
    Unlock();
}

bool BWindow::IsHidden() const {
    return fShowLevel > 0;
}

bool BWindow::IsActive() const {
    return fActive.load();
}

void BWindow::Activate(bool active) {
    // Only the display can take the focus away from a window; it tells the window
    // through B_WINDOW_ACTIVATED when another window gets it.
    if (!active)
        return;
    if (Display* display = NativeDisplay())
        display->ActivateWindow(fNativeId);
}

void BWindow::CreateNativeWindow() {
    Display* display = Display::Current();
    if (display == nullptr)
        return;
    DisplayWindowSpec windowSpec;
    windowSpec.frame = fFrame;
    windowSpec.title = fTitle;
    windowSpec.kind = KindFor(fLook, fFeel);
    const bool fixedWidth = (fFlags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE)) != 0;
    const bool fixedHeight = (fFlags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE)) != 0;
    windowSpec.resizable = !(fixedWidth && fixedHeight);
    windowSpec.parent = fSubsetParent;
    // The session ending is a system quit like a signal: it takes down an alert that
    // would hold it, then reaches the application.
    display->SetQuitHandler([] { SystemQuit::Request(); });
    std::shared_ptr<WindowEventSink> sink = fSink;
    fNativeId = display->CreateWindow(windowSpec,
                                      [sink](const DisplayEvent& event) { sink->Deliver(event); });
}

Display* BWindow::NativeDisplay() const {
    return fNativeId != 0 ? Display::Current() : nullptr;
}

// ---------------------------------------------------------------------------------
// Messages.

void BWindow::DispatchMessage(BMessage* message, BHandler* target) {
    if (target == nullptr)
        target = this;
    if (target != this) {
        // A pointer or key message aimed at one view goes straight to its hook, after
        // the view's filters, as it would had the window routed it there.
        auto* view = dynamic_cast<BView*>(target);
        switch (message->what) {
        case B_MOUSE_DOWN:
        case B_MOUSE_UP:
        case B_MOUSE_MOVED:
        case B_KEY_DOWN:
        case B_KEY_UP:
            if (view != nullptr && view->fWindow == this) {
                DeliverToView(view, message);
                return;
            }
            break;
        default:
            break;
        }
        BLooper::DispatchMessage(message, target);
        return;
    }

    switch (message->what) {
    case B_MOUSE_MOVED:
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_WHEEL_CHANGED:
    case WindowEventSink::kPointerLeft:
        if (ApplyHandlerFilters(message, this) == this && fTopView != nullptr) {
            fRouter->Route(fTopView.get(), message);
            SyncPointerShape();
        }
        return;
    case B_KEY_DOWN:
    case B_KEY_UP:
        if (ApplyHandlerFilters(message, this) == this)
            HandleKey(message);
        return;
    case WindowEventSink::kTextComposed:
    case WindowEventSink::kTextCommitted:
        if (ApplyHandlerFilters(message, this) == this)
            HandleTextInput(message);
        return;
    case B_WINDOW_ACTIVATED:
        if (ApplyHandlerFilters(message, this) == this)
            HandleActivation(message->GetBool("active", true));
        return;
    case B_WINDOW_MOVED: {
        if (ApplyHandlerFilters(message, this) != this)
            return;
        if (!message->GetBool(kOwnChange)) {
            BRect frame;
            if (message->FindRect("frame", &frame) == B_OK)
                ApplyFrame(frame, false);
        }
        FrameMoved(fFrame.LeftTop());
        // A move draws nothing, yet every view now stands elsewhere on the screen.
        if (!fTornDown)
            AccessibleTreeBuilder::Publish(this);
        return;
    }
    case B_WINDOW_RESIZED: {
        if (ApplyHandlerFilters(message, this) != this)
            return;
        if (!message->GetBool(kOwnChange)) {
            BRect frame;
            if (message->FindRect("frame", &frame) == B_OK)
                ApplyFrame(frame, false);
        }
        // A display tells of a new scale by a resize that may keep the size: what was
        // drawn at the old scale is drawn again.
        if (Display* display = NativeDisplay();
            display != nullptr && fFrames->Scale() &&
            display->WindowScale(fNativeId) != *fFrames->Scale())
            InvalidateArea(Bounds());
        FrameResized(fFrame.Width(), fFrame.Height());
        return;
    }
    case kUpdate:
        fUpdatePending = false;
        return;
    case Accessibility::kPublishMessage:
        if (!fTornDown)
            AccessibleTreeBuilder::Publish(this);
        return;
    case Accessibility::kActionMessage:
        AccessibleTreeBuilder::Perform(this, message);
        return;
    default:
        BLooper::DispatchMessage(message, target);
        return;
    }
}

void BWindow::MessageReceived(BMessage* message) {
    BLooper::MessageReceived(message);
}

void BWindow::DeliverToView(BView* view, BMessage* message) {
    BHandler* target = ApplyHandlerFilters(message, view);
    if (target == nullptr)
        return;
    auto* receiver = dynamic_cast<BView*>(target);
    if (receiver != nullptr && receiver->fWindow == this) {
        if (!receiver->DispatchInput(message))
            receiver->MessageReceived(message);
    } else {
        target->MessageReceived(message);
    }
}

void BWindow::HandleKey(BMessage* message) {
    if (message->what == B_KEY_DOWN &&
        (HandleShortcut(message) || HandlePageKey(message) || HandleTypeToFind(message)))
        return;
    if (fFocus != nullptr) {
        DeliverToView(fFocus, message);
        return;
    }
    // With no focus view, Tab starts the keyboard navigation.
    const char* bytes = message->GetString("bytes", "");
    const uint32 modifiers = uint32(message->GetInt32("modifiers"));
    if (message->what == B_KEY_DOWN && bytes[0] == B_TAB && bytes[1] == '\0' &&
        (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0)
        NavigateFocus((modifiers & B_SHIFT_KEY) == 0);
}

bool BWindow::HandleShortcut(BMessage* message) {
    const uint32 modifiers = uint32(message->GetInt32("modifiers"));
    if ((modifiers & B_COMMAND_KEY) == 0 || (modifiers & B_OPTION_KEY) != 0)
        return false;
    switch (ShortcutCharacter(message)) {
    case 'q':
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
        return true;
    case 'w':
        // As the close button does; a window without one keeps the key for its views.
        if ((fFlags & B_NOT_CLOSABLE) != 0)
            return false;
        PostMessage(B_QUIT_REQUESTED, this);
        return true;
    default:
        return false;
    }
}

bool BWindow::HandlePageKey(BMessage* message) {
    const uint32 modifiers = uint32(message->GetInt32("modifiers"));
    if ((modifiers & B_CONTROL_KEY) == 0 || (modifiers & B_OPTION_KEY) != 0)
        return false;
    const char* bytes = message->GetString("bytes", "");
    if (bytes[0] == '\0' || bytes[1] != '\0')
        return false;
    int32 step = 0;
    if (bytes[0] == B_PAGE_DOWN)
        step = 1;
    else if (bytes[0] == B_PAGE_UP)
        step = -1;
    else if (bytes[0] == B_TAB)
        step = (modifiers & B_SHIFT_KEY) != 0 ? -1 : 1;
    if (step == 0)
        return false;
    // The tab view that holds the focus, else the window's first.
    BTabView* tabs = nullptr;
    for (BView* v = fFocus; v != nullptr && tabs == nullptr; v = v->Parent())
        tabs = dynamic_cast<BTabView*>(v);
    if (tabs == nullptr && fTopView != nullptr) {
        ViewWalker::Walk(fTopView.get(), [&tabs](const ViewWalker::Place& place) {
            tabs = dynamic_cast<BTabView*>(place.view);
            return tabs != nullptr ? ViewWalker::Next::Stop : ViewWalker::Next::Children;
        });
    }
    if (tabs == nullptr)
        return false;
    // The tab view takes the focus, so that the page tab now selected is what a screen
    // reader announces.
    tabs->SelectNeighbour(step);
    if (tabs->Window() == this)
        tabs->MakeFocus(true);
    return true;
}

bool BWindow::HandleTypeToFind(BMessage* message) {
    const uint32 modifiers = uint32(message->GetInt32("modifiers"));
    const char* bytes = message->GetString("bytes", "");
    const char typed = bytes[0];
    if ((modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) != 0 || bytes[1] != '\0' ||
        !std::isalnum(static_cast<unsigned char>(typed)))
        return false;
    // Text views keep their letters, and so does every control but a button.
    BView* scope = fTopView.get();
    if (fFocus != nullptr) {
        BRect caret;
        if (fFocus->TextInputCaret(&caret) || dynamic_cast<BTextView*>(fFocus) != nullptr)
            return false;
        if (dynamic_cast<BButton*>(fFocus) != nullptr)
            scope = fFocus->Parent();
        else if (dynamic_cast<BControl*>(fFocus) != nullptr)
            return false;
    }
    int64 when = 0;
    if (message->FindInt64("when", &when) != B_OK)
        when = system_time();
    if (when - fTypedAt >= kTypeToFindPause)
        fTyped.clear();
    fTypedAt = when;
    fTyped += char(std::tolower(static_cast<unsigned char>(typed)));
    BView* found = FocusNavigator::ButtonLabelled(scope, fTyped);
    if (found == nullptr && fTyped.size() > 1) {
        // A letter that ends no label may start one.
        fTyped.assign(1, char(std::tolower(static_cast<unsigned char>(typed))));
        found = FocusNavigator::ButtonLabelled(scope, fTyped);
    }
    if (found == nullptr) {
        fTyped.clear();
        return false;
    }
    found->MakeFocus(true);
    return true;
}

void BWindow::HandleTextInput(BMessage* message) {
    BView* view = fFocus;
    // A view that lost the focus ended its composing then; the next text starts anew.
    if (fComposing != view)
        fComposing = nullptr;
    if (view == nullptr)
        return;
    const std::string text = message->GetString("bytes", "");
    const bool commit = message->what == WindowEventSink::kTextCommitted;
    if (text.empty()) {
        // Composing ended (the input method's Escape, say) with nothing to insert.
        if (fComposing != nullptr) {
            fComposing = nullptr;
            SendInputMethodEvent(view, B_INPUT_METHOD_STOPPED);
        }
        return;
    }
    if (fComposing == nullptr) {
        fComposing = view;
        SendInputMethodEvent(view, B_INPUT_METHOD_STARTED);
    }
    // Each hook may take the view away; ViewLeaving then clears fComposing.
    if (fComposing == view)
        SendInputMethodEvent(view, B_INPUT_METHOD_CHANGED, &text, commit,
                             message->GetInt32("cursor", -1));
    if (commit && fComposing == view) {
        fComposing = nullptr;
        SendInputMethodEvent(view, B_INPUT_METHOD_STOPPED);
    }
}

void BWindow::SendInputMethodEvent(BView* view, int32 opcode, const std::string* text,
                                   bool confirmed, int32 cursor) {
    BMessage event(B_INPUT_METHOD_EVENT);
    event.AddInt32("be:opcode", opcode);
    if (text != nullptr) {
        event.AddString("be:string", *text);
        event.AddBool("be:confirmed", confirmed);
        if (!confirmed && cursor >= 0) {
            event.AddInt32("be:selection", cursor);
            event.AddInt32("be:selection", cursor);
        }
    }
    DeliverToView(view, &event);
}

void BWindow::SyncTextInput() {
    Display* display = NativeDisplay();
    if (display == nullptr || fTornDown)
        return;
    BRect caret;
    const bool enabled = fFocus != nullptr && fFocus->TextInputCaret(&caret);
    // The view is only compared, never reached through: ViewLeaving forgets one that goes,
    // so a new view at the same address still counts as another field.
    const bool sameField = !enabled || fFocus == fTextInputView;
    if (enabled == fTextInputEnabled && sameField && (!enabled || caret == fTextInputCaret))
        return;
    if (!sameField)
        ++fTextInputField;
    fTextInputEnabled = enabled;
    fTextInputView = enabled ? fFocus : nullptr;
    fTextInputCaret = enabled ? caret : BRect();
    DisplayTextInput state;
    state.enabled = enabled;
    state.caret = fTextInputCaret;
    state.field = enabled ? fTextInputField : 0;
    display->SetTextInput(fNativeId, state);
}

void BWindow::SyncPointerShape() {
    Display* display = NativeDisplay();
    // Outside the window the desktop shows its own pointer; the shape waits for its return.
    if (display == nullptr || fTornDown || !fRouter->PointerInWindow())
        return;
    const BView* view = fRouter->ShapeView();
    const BPointerShape shape = view != nullptr ? view->PointerShape() : BPointerShape::Arrow;
    if (shape == fPointerShape)
        return;
    fPointerShape = shape;
    display->SetPointerShape(fNativeId, shape == BPointerShape::Text ? DisplayPointerShape::Text
                                                                     : DisplayPointerShape::Arrow);
}

void BWindow::HandleActivation(bool active) {
    if (fActive.load() == active)
        return;
    fActive = active;
    WindowActivated(active);
    // Every view hears it, hidden ones too; a hook may take any view away.
    std::vector<BView*> views;
    ViewWalker::Options everyView;
    everyView.hidden = true;
    ViewWalker::Walk(
        fTopView.get(),
        [&views](const ViewWalker::Place& place) {
            if (place.depth > 0)
                views.push_back(place.view);
            return ViewWalker::Next::Children;
        },
        everyView);
    fCallLists.push_back(&views);
    for (size_t i = 0; i < views.size(); ++i) {
        if (views[i] != nullptr)
            views[i]->WindowActivated(active);
    }
    fCallLists.pop_back();
    if (!fTornDown)
        AccessibleTreeBuilder::Publish(this);
}

void BWindow::WindowActivated(bool) {}
void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}

// ---------------------------------------------------------------------------------
// Focus.

void BWindow::NavigateFocus(bool forward) {
    if (BView* next = FocusNavigator::Step(fTopView.get(), fFocus, forward))
        next->MakeFocus(true);
}

bool BWindow::NavigateFocus(uint8 arrow) {
    FocusNavigator::Direction direction;
    if (fFocus == nullptr || !FocusNavigator::DirectionFor(arrow, &direction))
        return false;
    if (BView* next = FocusNavigator::Beside(fFocus, direction))
        next->MakeFocus(true);
    return true;
}

BView* BWindow::CurrentFocus() const {
    return fFocus;
}

void BWindow::ViewLeaving(BView* view) {
    for (BView* v = fFocus; v != nullptr; v = v->fParent) {
        if (v == view) {
            fFocus = nullptr;
            break;
        }
    }
    for (BView* v = fComposing; v != nullptr; v = v->fParent) {
        if (v == view) {
            fComposing = nullptr;
            break;
        }
    }
    for (const BView* v = fTextInputView; v != nullptr; v = v->fParent) {
        if (v == view) {
            fTextInputView = nullptr;
            break;
        }
    }
    fRouter->Forget(view);
    for (std::vector<BView*>* list : fCallLists)
        std::replace(list->begin(), list->end(), view, static_cast<BView*>(nullptr));
}

void BWindow::ViewHidden(BView* view) {
    // A hidden focus view keeps the focus, as the platform has it; it only stops
    // being the view under the pointer.
    fRouter->Hidden(view);
}

void BWindow::EventMaskChanged(BView* view) {
    fRouter->MaskChanged(view);
}

void BWindow::LatestPointer(BPoint* where, uint32* buttons) const {
    fSink->LatestPointer(where, buttons);
}

// ---------------------------------------------------------------------------------
// Title, look and frame.

void BWindow::SetTitle(const char* title) {
    fTitle = title != nullptr ? title : "";
    SetName(fTitle.c_str());
    if (Display* display = NativeDisplay())
        display->SetTitle(fNativeId, fTitle);
}

const char* BWindow::Title() const {
    return fTitle.c_str();
}
window_look BWindow::Look() const {
    return fLook;
}
window_feel BWindow::Feel() const {
    return fFeel;
}
uint32 BWindow::Flags() const {
    return fFlags;
}

BRect BWindow::Bounds() const {
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

BRect BWindow::Frame() const {
    return fFrame;
}

void BWindow::MoveBy(float dx, float dy) {
    MoveTo(fFrame.left + dx, fFrame.top + dy);
}

void BWindow::MoveTo(BPoint where) {
    MoveTo(where.x, where.y);
}

void BWindow::MoveTo(float x, float y) {
    if (x == fFrame.left && y == fFrame.top)
        return;
    ApplyFrame(fFrame.OffsetToCopy(x, y), true);
    // The hook runs on the window's thread; a window that has not run yet has not
    // been on the screen, so it has nothing to hear (and no pending work is left
    // behind that would keep the program from ever being idle).
    if (Thread() < 0)
        return;
    BMessage moved(B_WINDOW_MOVED);
    moved.AddBool(kOwnChange, true);
    PostMessage(&moved, this);
}

void BWindow::ResizeBy(float dw, float dh) {
    ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

void BWindow::ResizeTo(float width, float height) {
    width = std::clamp(width, fMinWidth, std::max(fMinWidth, fMaxWidth));
    height = std::clamp(height, fMinHeight, std::max(fMinHeight, fMaxHeight));
    if (width == fFrame.Width() && height == fFrame.Height())
        return;
    ApplyFrame(BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height), true);
    if (Thread() < 0)
        return;
    BMessage resized(B_WINDOW_RESIZED);
    resized.AddBool(kOwnChange, true);
    resized.AddFloat("width", width);
    resized.AddFloat("height", height);
    PostMessage(&resized, this);
}

void BWindow::ApplyFrame(BRect frame, bool tellDisplay) {
    const bool moved = frame.LeftTop() != fFrame.LeftTop();
    const bool resized = frame.Width() != fFrame.Width() || frame.Height() != fFrame.Height();
    fFrame = frame;
    Display* display = tellDisplay ? NativeDisplay() : nullptr;
    if (moved && display != nullptr)
        display->MoveWindow(fNativeId, frame.LeftTop());
    if (resized) {
        if (display != nullptr)
            display->ResizeWindow(fNativeId, PixelSpan(frame.Width()), PixelSpan(frame.Height()));
        if (fTopView)
            fTopView->ResizeTo(frame.Width(), frame.Height());
        InvalidateArea(Bounds());
    }
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
    fMinWidth = minWidth;
    fMaxWidth = maxWidth;
    fMinHeight = minHeight;
    fMaxHeight = maxHeight;
}

status_t BWindow::AddToSubset(BWindow* window) {
    if (window == nullptr || window == this)
        return B_BAD_VALUE;
    fSubsetParent = window->fNativeId.load();
    return B_OK;
}

status_t BWindow::RemoveFromSubset(BWindow* window) {
    if (window == nullptr)
        return B_BAD_VALUE;
    if (fSubsetParent == window->fNativeId.load())
        fSubsetParent = 0;
    return B_OK;
}

BPoint BWindow::ConvertToScreen(BPoint point) const {
    return point + fFrame.LeftTop();
}

BRect BWindow::ConvertToScreen(BRect rect) const {
    return rect.OffsetByCopy(fFrame.LeftTop());
}

BPoint BWindow::ConvertFromScreen(BPoint point) const {
    return point - fFrame.LeftTop();
}

BRect BWindow::ConvertFromScreen(BRect rect) const {
    return rect.OffsetByCopy(BPoint() - fFrame.LeftTop());
}

// ---------------------------------------------------------------------------------
// Views.

void BWindow::AddChild(BView* child, BView* before) {
    if (fTopView != nullptr)
        fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child) {
    return fTopView != nullptr && fTopView->RemoveChild(child);
}

int32 BWindow::CountChildren() const {
    return fTopView != nullptr ? fTopView->CountChildren() : 0;
}

BView* BWindow::ChildAt(int32 index) const {
    return fTopView != nullptr ? fTopView->ChildAt(index) : nullptr;
}

BView* BWindow::FindView(const char* name) const {
    return fTopView != nullptr ? fTopView->FindView(name) : nullptr;
}

BView* BWindow::FindView(BPoint point) const {
    if (!Bounds().Contains(point))
        return nullptr;
    return PointerRouter::ViewAt(fTopView.get(), point);
}

// ---------------------------------------------------------------------------------
// Drawing.

void BWindow::InvalidateArea(BRect area) {
    if (fDirty->Include(area, Bounds()))
        RequestUpdate();
}

void BWindow::RequestUpdate() {
    // Whoever changed the window, the window thread draws it once its queue is
    // empty; a change made from another thread needs a message to wake it.
    if (fUpdatePending || Thread() < 0 || fTornDown)
        return;
    fUpdatePending = true;
    PostMessage(kUpdate, this);
}

void BWindow::QueueDrained() {
    if (!fDirty->IsEmpty() && !IsHidden())
        DrawDirty();
    // Focus and caret moves all end in a drained queue, so the input method hears of
    // them once per turn, whichever path made them.
    SyncTextInput();
}

void BWindow::UpdateIfNeeded() {
    if (!fDirty->IsEmpty() && !IsHidden() && IsLocked())
        DrawDirty();
}

// One pass over the views for the whole dirty region: a view that meets none of it is
// left out with its subtree (its children lie within it), and a view that meets it is
// drawn once, clipped to its share of it, parents before children.
void BWindow::DrawDirty() {
    if (!fTopView)
        return;
    const int width = PixelSpan(fFrame.Width());
    const int height = PixelSpan(fFrame.Height());
    Display* display = NativeDisplay();
    const PixelScale scale = display ? display->WindowScale(fNativeId) : PixelScale();
    const bool parts = display != nullptr && display->KeepsContent(fNativeId);
    // What was drawn at another scale is of no use, nor a display's picture to one that
    // keeps none.
    if (fFrames->Scale() && (*fFrames->Scale() != scale || (fFrames->DrawsParts() && !parts)))
        fDirty->Include(Bounds(), Bounds());
    std::vector<BRect> region;
    // The window may have shrunk since a rectangle was added.
    DirtyRegion::Intersect(fDirty->Take(), Bounds(), &region);
    if (width <= 0 || height <= 0 || region.empty())
        return;

    int64 drawn = 0;
    DisplayFrame frame;
    BView* marked = fFocus != nullptr && fFocus->FocusMarkOwner() == nullptr ? fFocus : nullptr;
    // Draws the views that meet `area` (a share of the region) with `painter`.
    auto paint = [&](Painter& painter, const std::vector<BRect>& area) {
        std::vector<BRect> parts;
        auto share = [&area, &parts](const ViewWalker::Place& place) {
            parts.clear();
            DirtyRegion::Intersect(area, place.visible, &parts);
            return !parts.empty();
        };
        ViewWalker::Walk(
            fTopView.get(),
            [&](const ViewWalker::Place& place) {
                if (!share(place))
                    return ViewWalker::Next::SkipChildren;
                place.view->Paint(painter, place.offset, parts, false);
                ++drawn;
                return ViewWalker::Next::Children;
            },
            [&](const ViewWalker::Place& place) {
                if (place.view->DrawsAfterChildren() && share(place))
                    place.view->Paint(painter, place.offset, parts, true);
                // The mark goes over the children, which would hide most of it.
                if (place.view == marked && share(place))
                    place.view->PaintFocusMark(painter, place.offset, parts, place.visible);
            });
    };
    auto allocate = [display, id = NativeWindowId(fNativeId)](size_t size) {
        return display ? display->NewFrameMemory(id, size) : nullptr;
    };
    if (parts) {
        // Memory for what changed only, each rectangle drawn on its own.
        std::vector<Canvas>& canvases = fFrames->BeginParts(region, width, height, scale, allocate);
        const Canvas whole = Canvas::Over(nullptr, width, height, scale);
        frame.width = whole.Width();
        frame.height = whole.Height();
        frame.scale = whole.Scale();
        for (size_t i = 0; i < canvases.size(); ++i) {
            const DisplayFramePart& place = fFrames->Places()[i];
            if (place.width == 0 || place.height == 0)
                continue;
            frame.parts.push_back(place);
            Painter painter(canvases[i]);
            paint(painter, {region[i]});
        }
    } else {
        // The views draw straight into the frame the display will show.
        Canvas& canvas = fFrames->Begin(width, height, scale, allocate);
        frame.width = canvas.Width();
        frame.height = canvas.Height();
        frame.stride = canvas.Stride();
        frame.scale = canvas.Scale();
        Painter painter(canvas);
        paint(painter, region);
    }
    ++fUpdateCount;
    fUpdatedPixels += DirtyRegion::Area(region);
    fViewsDrawn += drawn;
    fLastUpdateRect = DirtyRegion::Bounding(region);
    // The frame is drawn: whatever reads the finished frame (the display) reads it
    // from here on.
    frame.pixels = parts ? fFrames->FinishParts() : fFrames->Finish(region);
    frame.dirty = region;
    Present(std::move(frame));
    fLastRegion = std::move(region);
    AccessibleTreeBuilder::Publish(this);
    if (fUpdateObserver)
        fUpdateObserver(this);
}

void BWindow::SetUpdateObserver(std::function<void(BWindow*)> observer) {
    fUpdateObserver = std::move(observer);
}

void BWindow::Present(DisplayFrame frame) {
    if (Display* display = NativeDisplay())
        display->PresentFrame(fNativeId, std::move(frame));
}

void BWindow::GetAccessibleInfo(AccessibleInfo* info) const {
    const DisplayWindowKind kind = KindFor(fLook, fFeel);
    info->role = kind == DisplayWindowKind::Modal      ? AccessibleRole::Alert
                 : kind == DisplayWindowKind::Floating ? AccessibleRole::Window
                                                       : AccessibleRole::Frame;
    info->name = fTitle;
    if (kind == DisplayWindowKind::Modal)
        info->states |= kAccessibleModal;
}
