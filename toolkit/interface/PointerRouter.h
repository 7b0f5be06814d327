#pragma once

#include "toolkit/support/BPoint.h"
#include "toolkit/support/SupportDefs.h"

#include <vector>

class BMessage;
class BView;
class BWindow;

// Private to the window layer. Takes a window's pointer messages to its views: finds the
// deepest visible view under the pointer, gives each recipient its transit code and the
// point in its own coordinates, and remembers what the next message needs (the view
// under the pointer, the view that took the last press). Views with an event mask are
// kept in a list of their own, so a message never searches the tree for them.
//
// The pointer rules. The deepest visible view under the pointer gets the message with
// B_ENTERED_VIEW when the pointer has just come to it, B_INSIDE_VIEW otherwise; the view
// it has just left gets B_EXITED_VIEW. A view whose event mask holds B_POINTER_EVENTS
// gets every pointer message, and its transit code is measured against its own visible
// area, children included: the pointer moving onto one of its children is still inside
// it. A button press goes to the view under the pointer and the masked views; the
// release goes there too and also to the view that took the press, and ends every mask
// set with SetMouseEventMask.
class PointerRouter {
public:
    explicit PointerRouter(BWindow& window) : fWindow(window) {}

    // Routes a B_MOUSE_MOVED, B_MOUSE_DOWN, B_MOUSE_UP, B_MOUSE_WHEEL_CHANGED or the
    // window's pointer-left message to the views below `top`.
    void Route(BView* top, BMessage* message);
    // The deepest visible view under `where` (window coordinates), `top` excepted.
    static BView* ViewAt(BView* top, BPoint where);
    // The deepest view under the pointer as of the last message; null when the pointer is
    // outside the window or over no view.
    BView* PointerView() const { return fPointerView; }
    // The view whose pointer shape shows: while a button is held, the view that took the
    // press, wherever the pointer goes (a selection dragged out of a field keeps the text
    // cursor); otherwise the view under the pointer.
    BView* ShapeView() const { return fMouseDownView != nullptr ? fMouseDownView : fPointerView; }
    bool PointerInWindow() const { return fPointerInWindow; }

    // A view's event masks changed; it joins or leaves the list of masked views.
    void MaskChanged(BView* view);
    // `view` leaves the window (or is deleted): it is forgotten everywhere, and a message
    // on its way to it is not delivered.
    void Forget(BView* view);
    // A view (with its subtree) was hidden: it is no longer under the pointer.
    void Hidden(BView* view);
    void Reset();

private:
    static bool IsWithin(const BView* v, const BView* ancestor);

    BWindow& fWindow;
    BView* fPointerView = nullptr;   // the deepest view under the pointer, last event
    BView* fMouseDownView = nullptr; // the view that took the last press
    BPoint fLastPointer;             // window coordinates
    bool fPointerInWindow = false;
    std::vector<BView*> fMasked; // views with an event mask, in the order they set it
    // The recipients of the message being routed; a view that leaves is cleared here.
    std::vector<BView*>* fRecipients = nullptr;
};
