#pragma once

#include "toolkit/app/BHandler.h"
#include "toolkit/interface/BFont.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/InterfaceDefs.h"
#include "toolkit/support/rgb_color.h"

#include <string>
#include <vector>

struct AccessibleInfo;
class BMessage;

// The pointer's look over a view.
enum class BPointerShape : uint8 { Arrow, Text };

class BWindow;
class Painter;

// A rectangular area of a window: it draws itself, receives the pointer and the keys
// aimed at it, and owns its child views. Frames are in the parent's coordinates.
//
// Public interface: this is the contract the controls and the application are written
// against. The private part is the implementer's.
class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override; // removes and deletes the children

    // Hooks. When a tree of views reaches a window, AttachedToWindow runs for each view
    // top down (a view before its children, siblings in order), then AllAttached bottom
    // up (children before their parent). Leaving a window mirrors it: DetachedFromWindow
    // top down, then AllDetached bottom up; the views are still in the window during
    // both. A view that adds children in AttachedToWindow gets them attached at once.
    //
    // KeyDown's default moves the keyboard focus on Tab (back on Shift+Tab) through
    // the window's B_NAVIGABLE views in hierarchy order, wrapping, and on an arrow key
    // to the nearest navigable control beside the focus view in that direction (never
    // wrapping); a view that wants those keys for itself overrides KeyDown and does not
    // pass them on.
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    virtual void Draw(BRect updateRect);
    virtual void DrawAfterChildren(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    virtual void MakeFocus(bool focus = true);
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void WindowActivated(bool active);
    void MessageReceived(BMessage* message) override;

    // Hierarchy. AddChild with no sibling appends; with one, inserts before it. A view
    // that already has a parent leaves it first (with the detach hooks) and moves here;
    // a view is never made its own descendant.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    bool RemoveSelf();
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* NextSibling() const;
    BView* PreviousSibling() const;
    BView* Parent() const;
    BWindow* Window() const;
    BView* FindView(const char* name) const;

    // Geometry.
    BRect Bounds() const;
    BRect Frame() const;
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y);
    void ResizeBy(float dw, float dh);
    void ResizeTo(float width, float height);
    void ScrollBy(float dx, float dy);
    void ScrollTo(BPoint where);
    void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
    BPoint ConvertToScreen(BPoint point) const;
    BRect ConvertToScreen(BRect rect) const;
    BPoint ConvertFromScreen(BPoint point) const;
    BRect ConvertFromScreen(BRect rect) const;
    BPoint ConvertToParent(BPoint point) const;
    BRect ConvertToParent(BRect rect) const;
    BPoint ConvertFromParent(BPoint point) const;
    BRect ConvertFromParent(BRect rect) const;

    uint32 ResizingMode() const;
    virtual void SetResizingMode(uint32 mode);
    uint32 Flags() const;
    virtual void SetFlags(uint32 flags);

    // Colours.
    virtual void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
    rgb_color ViewColor() const;
    virtual void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
    rgb_color HighColor() const;
    virtual void SetLowColor(rgb_color color);
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
    rgb_color LowColor() const;

    // Font.
    virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const;
    void SetFontSize(float size);
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void GetFontHeight(font_height* height) const;

    // Events. A view with B_POINTER_EVENTS in its mask receives every pointer message
    // of its window, wherever the pointer is, until it clears the mask; its transit
    // codes are then measured against its own area, children included. Otherwise a
    // move goes to the deepest visible view under the pointer (entered, then inside)
    // and to the view it has just left (exited). A mouse-up also reaches the view that
    // took the mouse-down. SetMouseEventMask lasts until the next mouse-up. GetMouse
    // reports the pointer as the display last saw it.
    status_t SetEventMask(uint32 mask, uint32 options = 0);
    uint32 EventMask() const;
    status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
    void GetMouse(BPoint* where, uint32* buttons, bool checkMessageQueue = true);

    // Drawing, valid inside Draw (and DrawAfterChildren); coordinates are the view's.
    void Invalidate();
    void Invalidate(BRect rect);
    void SetPenSize(float size);
    float PenSize() const;
    void MovePenTo(BPoint point);
    BPoint PenLocation() const;
    void StrokeLine(BPoint to);
    void StrokeLine(BPoint from, BPoint to);
    void StrokeRect(BRect rect);
    void FillRect(BRect rect);
    void StrokeEllipse(BRect rect);
    void FillEllipse(BRect rect);
    void DrawString(const char* string, BPoint baseline);
    void DrawString(const char* string, int32 length, BPoint baseline);

    // Visibility and focus.
    virtual void Hide();
    virtual void Show();
    bool IsHidden() const;
    bool IsFocus() const;

    // Accessibility. GetAccessibleInfo describes the view to assistive technology; the
    // window adds where it is, whether it shows and whether it has the focus. The
    // default is an unnamed panel. AccessibleAction carries out one of the actions the
    // view or one of its items (-1: the view itself) names, as the user's gesture would.
    virtual void GetAccessibleInfo(AccessibleInfo* info) const;
    virtual void AccessibleAction(int32 item, const char* action);
    // What the application adds to that description: a text that tells more than the
    // name (a button's full meaning), the view that labels this one (its name, when
    // the view has none of its own) and the view that describes it (its description,
    // when none is set). The two views are tied both ways while both are in the window.
    void SetAccessibleDescription(const char* description);
    const char* AccessibleDescription() const;
    void SetAccessibleLabel(const BView* label);
    const BView* AccessibleLabel() const;
    void SetAccessibleDescriber(const BView* describer);
    const BView* AccessibleDescriber() const;

    // Whether the view takes typed text from an input method and, if so, where its caret
    // is, in window coordinates: the window tells the display, which puts the input
    // method's candidates there. The default takes none.
    virtual bool TextInputCaret(BRect* caret) const;
    // The pointer's shape while it is over this view (and none of its children): the
    // window asks the view under the pointer as the pointer moves. The default is the
    // arrow.
    virtual BPointerShape PointerShape() const;

protected:
    // Whether this view shows the keyboard focus of `view` (itself, or a child that is a
    // part of it) in its own look. The window draws the toolkit's focus mark around a
    // focus view for which neither the view nor its parent does, so the focus is never
    // invisible. The default shows none.
    virtual bool DrawsFocusMarkFor(const BView* view) const;

    // The painter of the update in progress: it draws in this view's coordinates, clipped
    // to the part of the view being redrawn. Valid only inside Draw and DrawAfterChildren
    // (null elsewhere), for subclasses that paint with the render layer's own calls.
    Painter* RenderPainter() const { return fPainter; }

private:
    friend class BWindow;
    friend class FocusNavigator;
    friend class PointerRouter;
    friend class ViewWalker;

    // The window's root view, which holds the views added to the window itself.
    struct TopViewTag {};
    BView(TopViewTag, BRect bounds);

    bool IsTopView() const { return fTopView; }
    bool IsHiddenInTree() const;
    // The visible part of the view, clipped by every ancestor, in window coordinates;
    // invalid when nothing of it shows.
    BRect VisibleInWindow() const;
    BPoint ConvertToWindow(BPoint point) const;
    BPoint ConvertFromWindow(BPoint point) const;
    // Where the view's own (0, 0) lies in window coordinates, before its scroll offset.
    BPoint WindowOffset() const;

    void AttachTree(BWindow* window, std::vector<BView*>& allAttached);
    void DetachTree(std::vector<BView*>& allDetached);
    void ForgetWindow();
    void ApplyParentResize(float dw, float dh);
    void SetFrame(BRect frame);
    void InvalidateInParent();
    // The input hooks for a pointer or key message already aimed at this view; false
    // for any other code.
    bool DispatchInput(BMessage* message);
    // Draws the view alone (its colour and Draw, or DrawAfterChildren) at `offset`,
    // clipped to `parts`: its share of the window's dirty region, in window coordinates.
    void Paint(Painter& painter, BPoint offset, const std::vector<BRect>& parts,
               bool afterChildren);
    bool DrawsAfterChildren() const;
    // The view that shows this view's focus: itself or its parent when either draws it,
    // else null (the window's mark is drawn).
    BView* FocusMarkOwner() const;
    void PaintFocusMark(Painter& painter, BPoint offset, const std::vector<BRect>& parts,
                        BRect visible);
    void PreparePainter(Painter& painter) const;

    BRect fFrame;   // in the parent's coordinates
    BPoint fOrigin; // the scroll offset: Bounds().LeftTop()
    uint32 fResizingMode;
    uint32 fFlags;
    BView* fParent = nullptr; // the top view for a view added to the window itself
    BWindow* fWindow = nullptr;
    std::vector<BView*> fChildren;
    rgb_color fViewColor;
    rgb_color fHighColor;
    rgb_color fLowColor;
    BFont fFont;
    float fPenSize = 1;
    BPoint fPenLocation;
    uint32 fEventMask = 0;
    uint32 fEventOptions = 0;
    uint32 fMouseEventMask = 0; // until the next mouse-up
    bool fHidden = false;
    bool fTopView = false;
    std::string fAccessibleDescription;
    // Names only, compared with the views of the window's tree: never followed.
    const BView* fAccessibleLabel = nullptr;
    const BView* fAccessibleDescriber = nullptr;
    Painter* fPainter = nullptr;
};
