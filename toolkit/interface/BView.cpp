/*
 * Keeps a window's tree of views: their nesting, geometry, colours, font, keyboard focus, input
 * and painting. AddChild and RemoveChild change the tree and run the attach and detach hooks; a
 * null fWindow marks a view that is in no window. Pointer and key messages enter through
 * MessageReceived, and DispatchInput turns them into hook calls. Changes of look or geometry
 * mostly end in Invalidate, which gives the window a dirty area, and Paint draws with fPainter set
 * just while a drawing hook runs. Hooks may rearrange the tree, so the code around them copies or
 * rereads child lists and tests fParent or fWindow again.
 */
#include "toolkit/interface/BView.h"

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/AccessibleTreeBuilder.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/interface/ViewWalker.h"
#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/FontChoice.h"
#include "toolkit/render/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The grey of panels, the colour of every view that sets none of its own.
constexpr rgb_color kPanelColor = {216, 216, 216, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// All four channels must match, so a colour that merely shares its alpha with B_TRANSPARENT_COLOR
// still counts as a colour to fill with.
bool IsTransparent(rgb_color color) {
    return color.red == B_TRANSPARENT_COLOR.red && color.green == B_TRANSPARENT_COLOR.green &&
           color.blue == B_TRANSPARENT_COLOR.blue && color.alpha == B_TRANSPARENT_COLOR.alpha;
}

// How far one edge of a child moves when its parent grows by `delta`, for the parent
// edge that the resizing mode's nibble names.
float EdgeShift(uint32 nibble, float delta) {
    switch (nibble) {
    case 3: // bottom
    case 4: // right
        return delta;
    case 5: // centre
        return delta / 2;
    default: // top, left or none: the edge stays
        return 0;
    }
}

// The dirty parts, from the window's coordinates into those of a view drawn at `offset`.
int LocalParts(const std::vector<BRect>& parts, BPoint offset, BRect* local) {
    int count = 0;
    for (const BRect& part : parts) {
        // The callers pass arrays of kMaxClipRects elements, so the count must stop there; parts
        // beyond it are not copied.
        if (count < Painter::kMaxClipRects)
            local[count++] = part.OffsetByCopy(BPoint() - offset);
    }
    return count;
}

} // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags),
      fViewColor(kPanelColor), fHighColor(kBlack), fLowColor(kPanelColor) {}

// The fTopView mark set here changes how the tree treats this view: AddChild refuses it as a
// child, Parent() hides it from its children, and AttachTree links those children to the window as
// their next handler.
BView::BView(TopViewTag, BRect bounds)
    : BHandler("top view"), fFrame(bounds), fResizingMode(B_FOLLOW_ALL_SIDES), fFlags(B_WILL_DRAW),
      fViewColor(kPanelColor), fHighColor(kBlack), fLowColor(kPanelColor), fTopView(true) {}

BView::~BView() {
    // A view deleted while attached skips the detach hooks (its own part of the object
    // is already gone); RemoveChild or the window's Quit runs them.
    if (fWindow != nullptr)
        ForgetWindow();
    // The parent's list must lose this pointer before the object goes, or the parent would later
    // reach or delete a dead view.
    if (fParent != nullptr) {
        auto& siblings = fParent->fChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        fParent = nullptr;
    }
    // The list is emptied into a local one and each child's fParent is cleared first, so a child's
    // destructor finds no parent and does not edit the list that this loop walks.
    std::vector<BView*> children;
    children.swap(fChildren);
    for (BView* child : children) {
        child->fParent = nullptr;
        delete child;
    }
}

// ---------------------------------------------------------------------------------
// Hooks. The defaults do nothing, except KeyDown, which moves the keyboard focus on
// Tab and Shift+Tab and on the arrow keys: a view that wants those keys for itself
// overrides KeyDown and does not pass them on to this version.

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyUp(const char*, int32) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::WindowActivated(bool) {}

void BView::KeyDown(const char* bytes, int32 numBytes) {
    // Tab and the arrows arrive as a single byte, so longer sequences, such as a multi-byte
    // character, are never taken for navigation.
    if (fWindow == nullptr || bytes == nullptr || numBytes != 1)
        return;
    const bool tab = bytes[0] == B_TAB;
    const bool arrow = bytes[0] == B_LEFT_ARROW || bytes[0] == B_RIGHT_ARROW ||
                       bytes[0] == B_UP_ARROW || bytes[0] == B_DOWN_ARROW;
    if (!tab && !arrow)
        return;
    int32 modifiers = 0;
    if (BMessage* current = fWindow->CurrentMessage())
        current->FindInt32("modifiers", &modifiers);
    // With Command, Control or Option held, the key is left alone. Shift is not in this test
    // because it picks the direction for Tab; with an arrow it makes no difference here.
    if ((uint32(modifiers) & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) != 0)
        return;
    if (tab)
        fWindow->NavigateFocus((uint32(modifiers) & B_SHIFT_KEY) == 0);
    else
        fWindow->NavigateFocus(uint8(bytes[0]));
}

// Taking the focus first makes the old focus view give it up through its own virtual
// MakeFocus(false), so overrides on both sides hear of the change. A view outside a window ignores
// the call, and asking again for a focus already held returns before any redraw.
void BView::MakeFocus(bool focus) {
    if (fWindow == nullptr)
        return;
    if (focus) {
        if (fWindow->fFocus == this)
            return;
        BView* previous = fWindow->fFocus;
        if (previous != nullptr)
            previous->MakeFocus(false);
        // The old focus view's hook may have given the focus elsewhere or detached us.
        if (fWindow != nullptr)
            fWindow->fFocus = this;
    } else if (fWindow->fFocus == this) {
        // Cleared only when this view holds the focus, so a late MakeFocus(false) on another view
        // cannot take it from its present owner.
        fWindow->fFocus = nullptr;
    }
    // Tested a second time because the old focus view's hook may have taken this view out of the
    // window, and the lines below need one.
    if (fWindow == nullptr)
        return;
    // Whoever shows the mark draws it again (or takes it away).
    BView* owner = FocusMarkOwner();
    (owner != nullptr ? owner : this)->Invalidate();
    AccessibleTreeBuilder::PublishSoon(fWindow);
}

bool BView::DrawsFocusMarkFor(const BView*) const {
    return false;
}

// The view itself is asked before its parent, and the search stops there: a grandparent is never
// asked. MakeFocus uses the answer to redraw the view whose look changes, which for a part of a
// larger control is the parent.
BView* BView::FocusMarkOwner() const {
    if (DrawsFocusMarkFor(this))
        return const_cast<BView*>(this);
    if (fParent != nullptr && fParent->DrawsFocusMarkFor(this))
        return fParent;
    return nullptr;
}

void BView::PaintFocusMark(Painter& painter, BPoint offset, const std::vector<BRect>& parts,
                           BRect visible) {
    BRect local[Painter::kMaxClipRects];
    const int count = LocalParts(parts, offset, local);
    // The origin and clip set below belong to this view alone; PopState gives the painter back as
    // it came.
    painter.PushState();
    painter.SetOrigin(offset);
    painter.ClipToRects(local, count);
    // Around what shows of the view, so that a view larger than its window is marked
    // along the window's edges.
    ClassicLook::DrawFocusMark(painter, visible.OffsetByCopy(BPoint() - offset));
    painter.PopState();
}

// Input messages end here once their hook has run; other codes go on to BHandler. An override that
// does not pass input messages to this version also cuts off the mouse and key hooks.
void BView::MessageReceived(BMessage* message) {
    if (DispatchInput(message))
        return;
    BHandler::MessageReceived(message);
}

bool BView::DispatchInput(BMessage* message) {
    switch (message->what) {
    case B_MOUSE_DOWN:
        // The point in \"be:view_where\" is preferred; \"where\" serves as the fallback when a
        // message carries no such field.
        MouseDown(message->GetPoint("be:view_where", message->GetPoint("where")));
        return true;
    case B_MOUSE_UP:
        MouseUp(message->GetPoint("be:view_where", message->GetPoint("where")));
        return true;
    case B_MOUSE_MOVED: {
        // Stays null unless the message carries a drag pointer, so MouseMoved can tell a plain
        // move from a drag. The pointer is passed on without taking ownership.
        const BMessage* drag = nullptr;
        void* pointer = nullptr;
        if (message->FindPointer("be:drag_message", &pointer) == B_OK)
            drag = static_cast<const BMessage*>(pointer);
        MouseMoved(message->GetPoint("be:view_where", message->GetPoint("where")),
                   uint32(message->GetInt32("be:transit", B_INSIDE_VIEW)), drag);
        return true;
    }
    case B_KEY_DOWN:
    case B_KEY_UP: {
        const char* bytes = message->GetString("bytes", "");
        // The length is counted in bytes up to the terminating NUL, not in characters, so one
        // accented letter in UTF-8 gives 2.
        int32 length = int32(std::strlen(bytes));
        if (message->what == B_KEY_DOWN)
            KeyDown(bytes, length);
        else
            KeyUp(bytes, length);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------
// Hierarchy.

void BView::AddChild(BView* child, BView* before) {
    // Null, the view itself and a window's root view are refused silently, with the tree
    // unchanged.
    if (child == nullptr || child == this || child->fTopView)
        return;
    // Refuse to make a view a descendant of itself.
    for (BView* v = this; v != nullptr; v = v->fParent) {
        // If A holds B and B holds C, then C->AddChild(A) walks C, B, A and stops here. Without
        // the test the tree would become a ring, and the loops that climb fParent would never end.
        if (v == child)
            return;
    }
    // Adding a view again to its present parent does nothing, so `before` cannot be used to
    // reorder children; remove the view first.
    if (child->fParent == this)
        return;
    // A view that still has a parent moves here: it leaves its old place first, with
    // the detach hooks if it was in a window.
    if (child->fParent != nullptr)
        child->fParent->RemoveChild(child);
    if (child->fParent != nullptr)
        return; // a detach hook put it somewhere else

    // When `before` is not a child of this view, find gives the end of the list and the child is
    // appended.
    auto position = std::find(fChildren.begin(), fChildren.end(), before);
    fChildren.insert(before != nullptr ? position : fChildren.end(), child);
    child->fParent = this;

    // The child is already linked into the tree at this point, so the hooks see its parent and
    // siblings. AllAttached waits until the whole subtree is attached, and views that a hook has
    // meanwhile taken out of the window are passed over.
    if (fWindow != nullptr) {
        BWindow* window = fWindow;
        std::vector<BView*> allAttached;
        child->AttachTree(window, allAttached);
        for (BView* view : allAttached) {
            if (view->fWindow == window)
                view->AllAttached();
        }
        if (child->fWindow == window)
            child->Invalidate();
    }
}

// Sets up the window link, the handler and the next handler before calling AttachedToWindow, so
// the hook can already use Window() and send messages. The caller runs AllAttached afterwards from
// the list filled here.
void BView::AttachTree(BWindow* window, std::vector<BView*>& allAttached) {
    fWindow = window;
    window->AddHandler(this);
    // Masks set before the view had a window could not be reported by SetEventMask or
    // SetMouseEventMask, so the window learns of them now.
    if (fEventMask != 0 || fMouseEventMask != 0)
        window->EventMaskChanged(this);
    // Messages a view does not handle pass up through its parents and then to the window; the root
    // view is left out of that chain.
    SetNextHandler(fParent != nullptr && !fParent->fTopView ? static_cast<BHandler*>(fParent)
                                                            : static_cast<BHandler*>(window));
    AttachedToWindow();
    // The hook may have added children (they are attached at once, hooks and all) or
    // removed some; attach the ones still waiting, in order.
    for (size_t i = 0; i < fChildren.size() && fWindow == window; ++i) {
        // The size and the element are read afresh on each pass because hooks may change the list.
        // A child whose fWindow is already set was attached by AddChild inside a hook and must not
        // get its hooks twice.
        BView* child = fChildren[i];
        if (child->fWindow == nullptr)
            child->AttachTree(window, allAttached);
    }
    // Added after the children, which gives the bottom-up order: a view P with children A and B
    // yields A, B, P.
    allAttached.push_back(this);
}

// Works in a fixed order: give up the focus, run both rounds of detach hooks with the window still
// set, then cut the window link and unlink the child. The child is not deleted; it belongs to the
// caller afterwards. False means only that it was not a child of this view.
bool BView::RemoveChild(BView* child) {
    if (child == nullptr || child->fParent != this)
        return false;
    if (child->fWindow != nullptr) {
        BWindow* window = child->fWindow;
        // The focus view hears that it loses the focus while it is still attached.
        for (BView* v = window->fFocus; v != nullptr; v = v->fParent) {
            if (v == child) {
                window->fFocus->MakeFocus(false);
                break;
            }
        }
        if (child->fParent != this || child->fWindow != window)
            return true; // the hook moved it
        window->ViewLeaving(child);
        // Must come before ForgetWindow: once the child's fWindow is null, InvalidateInParent
        // returns at once and the vacated area would not be redrawn.
        child->InvalidateInParent();
        std::vector<BView*> allDetached;
        child->DetachTree(allDetached);
        for (BView* view : allDetached) {
            if (view->fWindow == window)
                view->AllDetached();
        }
        // Hooks may have moved the view; only a view still here is taken out.
        if (child->fParent != this)
            return true;
        child->ForgetWindow();
    }
    fChildren.erase(std::remove(fChildren.begin(), fChildren.end(), child), fChildren.end());
    child->fParent = nullptr;
    return true;
}

void BView::DetachTree(std::vector<BView*>& allDetached) {
    BWindow* window = fWindow;
    DetachedFromWindow();
    // A copy, because a child's hook may add or remove siblings during the loop; the test of
    // parent and window then skips those that have moved.
    std::vector<BView*> children = fChildren;
    for (BView* child : children) {
        if (child->fParent == this && child->fWindow == window)
            child->DetachTree(allDetached);
    }
    // Like AttachTree, the view is listed after its children, so AllDetached runs bottom up.
    allDetached.push_back(this);
}

// Cuts the whole subtree off from its window without calling any detach hook, which is why the
// destructor can use it. ViewLeaving runs first, while fWindow is still set, and fWindow is
// cleared last.
void BView::ForgetWindow() {
    BWindow* window = fWindow;
    if (window == nullptr)
        return;
    window->ViewLeaving(this);
    for (BView* child : fChildren)
        child->ForgetWindow();
    window->RemoveHandler(this);
    SetNextHandler(nullptr);
    fWindow = nullptr;
}

bool BView::RemoveSelf() {
    if (fParent == nullptr)
        return false;
    return fParent->RemoveChild(this);
}

int32 BView::CountChildren() const {
    return int32(fChildren.size());
}

BView* BView::ChildAt(int32 index) const {
    if (index < 0 || index >= int32(fChildren.size()))
        return nullptr;
    return fChildren[size_t(index)];
}

// Searches the real parent's list through fParent, not Parent(), so views added to the window
// itself find their siblings too. The last child, or a view without a parent, gives null.
BView* BView::NextSibling() const {
    if (fParent == nullptr)
        return nullptr;
    auto& siblings = fParent->fChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end() || it + 1 == siblings.end())
        return nullptr;
    return *(it + 1);
}

BView* BView::PreviousSibling() const {
    if (fParent == nullptr)
        return nullptr;
    auto& siblings = fParent->fChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end() || it == siblings.begin())
        return nullptr;
    return *(it - 1);
}

BView* BView::Parent() const {
    // The window's root view is an implementation detail: views added to the window
    // itself have no parent, as the platform has it.
    if (fParent == nullptr || fParent->fTopView)
        return nullptr;
    return fParent;
}

BWindow* BView::Window() const {
    return fWindow;
}

BView* BView::FindView(const char* name) const {
    if (name == nullptr)
        return nullptr;
    BView* found = nullptr;
    // Hidden views are included, so a name is found whether or not its view shows.
    ViewWalker::Options everyView;
    everyView.hidden = true;
    ViewWalker::Walk(
        const_cast<BView*>(this),
        [&](const ViewWalker::Place& place) {
            const char* viewName = place.view->Name();
            // Depth 0 is the view the search starts from; it never matches, even when it bears the
            // name itself. The first match ends the walk.
            if (place.depth > 0 && viewName != nullptr && std::strcmp(viewName, name) == 0) {
                found = place.view;
                return ViewWalker::Next::Stop;
            }
            return ViewWalker::Next::Children;
        },
        everyView);
    return found;
}

// ---------------------------------------------------------------------------------
// Geometry.

BRect BView::Bounds() const {
    // The size comes from the frame and the position from the scroll offset. With fOrigin (0, 30)
    // and a frame 100 wide and 50 high, the bounds are (0, 30, 100, 80).
    return BRect(fOrigin.x, fOrigin.y, fOrigin.x + fFrame.Width(), fOrigin.y + fFrame.Height());
}

BRect BView::Frame() const {
    return fFrame;
}

void BView::MoveBy(float dx, float dy) {
    if (dx == 0 && dy == 0)
        return;
    // The old place is marked dirty before the frame changes and the new one after it. With the
    // steps swapped, the image at the old place would stay on screen.
    InvalidateInParent();
    fFrame.OffsetBy(dx, dy);
    Invalidate();
    if (fWindow != nullptr && (fFlags & B_FRAME_EVENTS) != 0)
        FrameMoved(fFrame.LeftTop());
}

void BView::MoveTo(BPoint where) {
    MoveBy(where.x - fFrame.left, where.y - fFrame.top);
}

void BView::MoveTo(float x, float y) {
    MoveTo(BPoint(x, y));
}

// Children are laid out before FrameResized is called, so the hook sees their new frames and may
// correct them. The old area is invalidated through the parent first, since a shrinking view
// uncovers part of it.
void BView::ResizeBy(float dw, float dh) {
    if (dw == 0 && dh == 0)
        return;
    InvalidateInParent();
    fFrame.right += dw;
    fFrame.bottom += dh;
    std::vector<BView*> children = fChildren;
    for (BView* child : children) {
        if (child->fParent == this)
            child->ApplyParentResize(dw, dh);
    }
    Invalidate();
    if (fWindow != nullptr && (fFlags & B_FRAME_EVENTS) != 0)
        FrameResized(fFrame.Width(), fFrame.Height());
}

void BView::ResizeTo(float width, float height) {
    ResizeBy(width - fFrame.Width(), height - fFrame.Height());
}

void BView::ApplyParentResize(float dw, float dh) {
    // Each nibble rules one edge: top, left, bottom, right from high to low. With mode 0x1234 and
    // a parent grown by 20 across and 6 down, a frame (10, 10, 50, 50) becomes (10, 10, 70, 56):
    // the top and left stay, the bottom takes 6 and the right takes 20.
    const uint32 mode = fResizingMode;
    BRect frame = fFrame;
    frame.top += EdgeShift((mode >> 12) & 0xf, dh);
    frame.left += EdgeShift((mode >> 8) & 0xf, dw);
    frame.bottom += EdgeShift((mode >> 4) & 0xf, dh);
    frame.right += EdgeShift(mode & 0xf, dw);
    SetFrame(frame);
}

// Passes a change of size down to the children but asks for no redraw itself; when ResizeBy starts
// the change, its own invalidation of the old and new areas covers the children inside them.
void BView::SetFrame(BRect frame) {
    // The differences must be taken before fFrame is overwritten, since the children's layout and
    // the hooks below depend on them.
    const float dw = frame.Width() - fFrame.Width();
    const float dh = frame.Height() - fFrame.Height();
    const bool moved = frame.LeftTop() != fFrame.LeftTop();
    const bool resized = dw != 0 || dh != 0;
    if (!moved && !resized)
        return;
    fFrame = frame;
    if (resized) {
        std::vector<BView*> children = fChildren;
        for (BView* child : children) {
            if (child->fParent == this)
                child->ApplyParentResize(dw, dh);
        }
    }
    if (fWindow != nullptr && (fFlags & B_FRAME_EVENTS) != 0) {
        if (moved)
            FrameMoved(fFrame.LeftTop());
        if (resized)
            FrameResized(fFrame.Width(), fFrame.Height());
    }
}

void BView::ScrollBy(float dx, float dy) {
    if (dx == 0 && dy == 0)
        return;
    // The offset is not limited to any range here. Adding 30 to fOrigin.y moves the contents up by
    // 30, as the view's top edge now shows y = 30.
    fOrigin.x += dx;
    fOrigin.y += dy;
    Invalidate();
}

void BView::ScrollTo(BPoint where) {
    ScrollBy(where.x - fOrigin.x, where.y - fOrigin.y);
}

BPoint BView::ConvertToParent(BPoint point) const {
    // With fOrigin (0, 30) and the frame's corner at (10, 20), the point (5, 35) becomes (15, 25)
    // in the parent. ConvertFromParent undoes exactly this.
    return point - fOrigin + fFrame.LeftTop();
}

BRect BView::ConvertToParent(BRect rect) const {
    return rect.OffsetByCopy(fFrame.LeftTop() - fOrigin);
}

BPoint BView::ConvertFromParent(BPoint point) const {
    return point - fFrame.LeftTop() + fOrigin;
}

BRect BView::ConvertFromParent(BRect rect) const {
    return rect.OffsetByCopy(fOrigin - fFrame.LeftTop());
}

BPoint BView::WindowOffset() const {
    // The walker supplies the same offset that Invalidate uses, so converted points and dirty
    // areas agree.
    return ViewWalker::PlaceOf(const_cast<BView*>(this)).offset;
}

BPoint BView::ConvertToWindow(BPoint point) const {
    return point + WindowOffset();
}

BPoint BView::ConvertFromWindow(BPoint point) const {
    return point - WindowOffset();
}

BPoint BView::ConvertToScreen(BPoint point) const {
    BPoint inWindow = ConvertToWindow(point);
    // Without a window there is no screen position to add, so the point is returned as converted
    // by WindowOffset alone.
    return fWindow != nullptr ? fWindow->ConvertToScreen(inWindow) : inWindow;
}

BRect BView::ConvertToScreen(BRect rect) const {
    // One corner is converted and the rectangle is moved there whole, so its size stays the same.
    BPoint leftTop = ConvertToScreen(rect.LeftTop());
    return rect.OffsetToCopy(leftTop);
}

BPoint BView::ConvertFromScreen(BPoint point) const {
    BPoint inWindow = fWindow != nullptr ? fWindow->ConvertFromScreen(point) : point;
    return ConvertFromWindow(inWindow);
}

BRect BView::ConvertFromScreen(BRect rect) const {
    BPoint leftTop = ConvertFromScreen(rect.LeftTop());
    return rect.OffsetToCopy(leftTop);
}

// A view counts as hidden when it or any ancestor is, so Show() on a child of a hidden parent does
// not make IsHidden() false.
bool BView::IsHiddenInTree() const {
    for (const BView* v = this; v != nullptr; v = v->fParent) {
        if (v->fHidden)
            return true;
    }
    return false;
}

BRect BView::VisibleInWindow() const {
    if (fWindow == nullptr)
        return BRect();
    return ViewWalker::PlaceOf(const_cast<BView*>(this)).visible;
}

uint32 BView::ResizingMode() const {
    return fResizingMode;
}

void BView::SetResizingMode(uint32 mode) {
    fResizingMode = mode;
}

uint32 BView::Flags() const {
    return fFlags;
}

void BView::SetFlags(uint32 flags) {
    if (flags == fFlags)
        return;
    fFlags = flags;
    // Paint reads the flags to decide whether Draw runs, so a change of flags can change what
    // shows.
    Invalidate();
}

// ---------------------------------------------------------------------------------
// Colours and font. A change made while the view draws itself applies to the drawing
// that follows and does not ask for another update.

void BView::SetViewColor(rgb_color color) {
    if (color == fViewColor)
        return;
    // Paint fills with this colour before it calls Draw, so a change made inside Draw shows the
    // next time the view is painted; Invalidate ignores the request during the drawing.
    fViewColor = color;
    Invalidate();
}

void BView::SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a) {
    SetViewColor(make_color(r, g, b, a));
}

rgb_color BView::ViewColor() const {
    return fViewColor;
}

void BView::SetHighColor(rgb_color color) {
    if (color == fHighColor)
        return;
    fHighColor = color;
    // A non-null painter means the view is drawing now: the painter is brought up to date at once.
    // The value kept in fHighColor also outlasts this Draw and is where the next one starts.
    if (fPainter != nullptr)
        fPainter->SetHighColor(color);
    else
        Invalidate();
}

void BView::SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a) {
    SetHighColor(make_color(r, g, b, a));
}

rgb_color BView::HighColor() const {
    return fHighColor;
}

void BView::SetLowColor(rgb_color color) {
    if (color == fLowColor)
        return;
    fLowColor = color;
    if (fPainter != nullptr)
        fPainter->SetLowColor(color);
    else
        Invalidate();
}

void BView::SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a) {
    SetLowColor(make_color(r, g, b, a));
}

rgb_color BView::LowColor() const {
    return fLowColor;
}

void BView::SetFont(const BFont* font, uint32 mask) {
    if (font == nullptr)
        return;
    // Changes gather in a copy, so fields outside the mask keep their values and a call that
    // alters nothing causes no redraw.
    BFont changed = fFont;
    if ((mask & B_FONT_FAMILY_AND_STYLE) != 0) {
        changed.SetFamilyAndStyle(font->Family(), nullptr);
        changed.SetFace(font->Face());
    }
    if ((mask & B_FONT_SIZE) != 0)
        changed.SetSize(font->Size());
    if ((mask & B_FONT_FACE) != 0)
        changed.SetFace(font->Face());
    if (changed == fFont)
        return;
    fFont = changed;
    if (fPainter == nullptr)
        Invalidate();
}

void BView::GetFont(BFont* font) const {
    if (font != nullptr)
        *font = fFont;
}

void BView::SetFontSize(float size) {
    BFont font = fFont;
    // Goes through the virtual SetFont, so a subclass that overrides it also hears of size
    // changes.
    font.SetSize(size);
    SetFont(&font, B_FONT_SIZE);
}

float BView::StringWidth(const char* string) const {
    return fFont.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const {
    return fFont.StringWidth(string, length);
}

void BView::GetFontHeight(font_height* height) const {
    fFont.GetHeight(height);
}

// ---------------------------------------------------------------------------------
// Events.

status_t BView::SetEventMask(uint32 mask, uint32 options) {
    // Stored even without a window; AttachTree reports it when the view reaches one.
    fEventMask = mask;
    fEventOptions = options;
    if (fWindow != nullptr)
        fWindow->EventMaskChanged(this);
    return B_OK;
}

uint32 BView::EventMask() const {
    return fEventMask;
}

status_t BView::SetMouseEventMask(uint32 mask, uint32 options) {
    fMouseEventMask = mask;
    fEventOptions |= options;
    if (fWindow != nullptr)
        fWindow->EventMaskChanged(this);
    return B_OK;
}

void BView::GetMouse(BPoint* where, uint32* buttons, bool) {
    // The position and buttons keep their defaults when there is no window, so the caller still
    // gets values. Either pointer may be null, and the last parameter is not used.
    BPoint inWindow;
    uint32 held = 0;
    if (fWindow != nullptr)
        fWindow->LatestPointer(&inWindow, &held);
    if (where != nullptr)
        *where = ConvertFromWindow(inWindow);
    if (buttons != nullptr)
        *buttons = held;
}

// ---------------------------------------------------------------------------------
// Drawing.

void BView::Invalidate() {
    Invalidate(Bounds());
}

void BView::Invalidate(BRect rect) {
    // A view that invalidates itself during its own drawing is ignored; otherwise each Draw could
    // ask for the next without end.
    if (fWindow == nullptr || fPainter != nullptr)
        return;
    const ViewWalker::Place place = ViewWalker::PlaceOf(this);
    // Moved into window coordinates, then cut to what shows. With offset (40, 20) and a visible
    // area (0, 0, 99, 99), the rectangle (0, 0, 100, 50) becomes (40, 20, 140, 70) and then (40,
    // 20, 99, 70). Nothing is sent when no part remains.
    const BRect dirty = rect.OffsetByCopy(place.offset) & place.visible;
    if (dirty.IsValid())
        fWindow->InvalidateArea(dirty);
}

void BView::InvalidateInParent() {
    if (fWindow == nullptr || fParent == nullptr)
        return;
    // The frame is already in the parent's coordinates, so it needs no conversion. Asking the
    // parent marks the place this view occupies as part of the parent's area.
    fParent->Invalidate(fFrame);
}

void BView::SetPenSize(float size) {
    fPenSize = std::max(size, 0.0f);
}

float BView::PenSize() const {
    return fPenSize;
}

void BView::MovePenTo(BPoint point) {
    fPenLocation = point;
}

BPoint BView::PenLocation() const {
    return fPenLocation;
}

void BView::StrokeLine(BPoint to) {
    StrokeLine(fPenLocation, to);
}

void BView::StrokeLine(BPoint from, BPoint to) {
    // The pen moves even when nothing can be drawn. The points are passed by value, so the
    // one-argument version's start point is not disturbed by this assignment.
    fPenLocation = to;
    if (fPainter != nullptr)
        fPainter->StrokeLine(from, to, fHighColor);
}

void BView::StrokeRect(BRect rect) {
    if (fPainter == nullptr)
        return;
    // The painter strokes 1-pixel rings; a wider pen is that many rings inward.
    const int rings = std::max(1, int(std::lround(fPenSize)));
    // A pen of 3 on (0, 0, 9, 9) strokes that ring, then (1, 1, 8, 8) and (2, 2, 7, 7). Pen sizes
    // below 1 still give one ring, and a small rectangle ends the loop early once its insets make
    // it invalid.
    for (int i = 0; i < rings && rect.IsValid(); ++i) {
        fPainter->StrokeRect(rect, fHighColor);
        rect.InsetBy(1, 1);
    }
}

void BView::FillRect(BRect rect) {
    if (fPainter != nullptr)
        fPainter->FillRect(rect, fHighColor);
}

void BView::StrokeEllipse(BRect rect) {
    if (fPainter != nullptr)
        fPainter->StrokeEllipse(rect, fHighColor);
}

void BView::FillEllipse(BRect rect) {
    if (fPainter != nullptr)
        fPainter->FillEllipse(rect, fHighColor);
}

void BView::DrawString(const char* string, BPoint baseline) {
    // A null string becomes length 0, which the longer version turns away before touching the pen.
    DrawString(string, string != nullptr ? int32(std::strlen(string)) : 0, baseline);
}

void BView::DrawString(const char* string, int32 length, BPoint baseline) {
    if (string == nullptr || length <= 0)
        return;
    std::string_view text(string, size_t(length));
    if (fPainter != nullptr)
        fPainter->DrawString(text, baseline, fFont.RenderSpec(), fHighColor);
    // The pen ends after the text, on the same baseline: text 35 wide drawn at (10, 20) leaves it
    // at (45, 20). This happens without a painter too.
    fPenLocation = BPoint(baseline.x + fFont.StringWidth(string, length), baseline.y);
}

void BView::PreparePainter(Painter& painter) const {
    painter.SetHighColor(fHighColor);
    painter.SetLowColor(fLowColor);
}

void BView::Paint(Painter& painter, BPoint offset, const std::vector<BRect>& parts,
                  bool afterChildren) {
    // What the view draws is in its own coordinates; `parts` are in the window's.
    BRect update;
    // Draw gets one rectangle that encloses the parts, which may take in areas between them; the
    // clip set below still keeps the drawing to the parts themselves.
    for (const BRect& part : parts)
        update = update | part;
    update.OffsetBy(BPoint() - offset);
    BRect local[Painter::kMaxClipRects];
    const int count = LocalParts(parts, offset, local);

    painter.PushState();
    painter.SetOrigin(offset);
    painter.ClipToRects(local, count);
    if (!afterChildren) {
        // The background is filled even for a view without B_WILL_DRAW, which then just skips
        // Draw. A transparent view colour leaves what was painted beneath in place.
        if (!IsTransparent(fViewColor)) {
            for (int i = 0; i < count; ++i)
                painter.FillRect(local[i], fViewColor);
        }
        if ((fFlags & B_WILL_DRAW) != 0) {
            PreparePainter(painter);
            // Set just around the hook: it switches the drawing calls on and Invalidate off. The
            // painter is borrowed from the caller, so the pointer must not outlive this call.
            fPainter = &painter;
            Draw(update);
            fPainter = nullptr;
        }
    } else {
        // The flags are not tested in this branch; DrawsAfterChildren answers whether a view wants
        // this second pass.
        PreparePainter(painter);
        fPainter = &painter;
        DrawAfterChildren(update);
        fPainter = nullptr;
    }
    painter.PopState();
}

bool BView::DrawsAfterChildren() const {
    return (fFlags & (B_WILL_DRAW | B_DRAW_ON_CHILDREN)) == (B_WILL_DRAW | B_DRAW_ON_CHILDREN);
}

// ---------------------------------------------------------------------------------
// Visibility and focus.

void BView::Hide() {
    // Hiding is a plain flag, not a count: however often Hide is called, one Show undoes it.
    if (fHidden)
        return;
    InvalidateInParent();
    fHidden = true;
    if (fWindow != nullptr)
        fWindow->ViewHidden(this);
}

void BView::Show() {
    if (!fHidden)
        return;
    // Cleared before Invalidate, so that the visible area it looks up is that of a shown view.
    fHidden = false;
    Invalidate();
}

bool BView::IsHidden() const {
    return IsHiddenInTree();
}

bool BView::IsFocus() const {
    return fWindow != nullptr && fWindow->fFocus == this;
}

void BView::GetAccessibleInfo(AccessibleInfo* info) const {
    info->role = AccessibleRole::Panel;
}

void BView::AccessibleAction(int32, const char*) {}

void BView::SetAccessibleDescription(const char* description) {
    // Null clears the description. The text is copied, so the caller's string need not last.
    fAccessibleDescription = description != nullptr ? description : "";
}

const char* BView::AccessibleDescription() const {
    // Points into the view's own string, so it holds only until the description is set again or
    // the view is deleted.
    return fAccessibleDescription.c_str();
}

void BView::SetAccessibleLabel(const BView* label) {
    fAccessibleLabel = label;
}

const BView* BView::AccessibleLabel() const {
    return fAccessibleLabel;
}

void BView::SetAccessibleDescriber(const BView* describer) {
    fAccessibleDescriber = describer;
}

const BView* BView::AccessibleDescriber() const {
    return fAccessibleDescriber;
}

// The rectangle is left unset when the answer is false, so callers must test the result before
// reading it.
bool BView::TextInputCaret(BRect*) const {
    return false;
}

BPointerShape BView::PointerShape() const {
    return BPointerShape::Arrow;
}
