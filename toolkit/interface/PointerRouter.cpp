/*
 * Sends each pointer message to the views concerned, one after another, rewriting its point and
 * transit code for each. Route records the new pointer state before any hook runs and works from
 * saved copies of the old. MaskChanged keeps the list of masked views that Route reads. The router
 * holds plain pointers, so Forget must run before a view is freed, even in the middle of a
 * delivery.
 */
#include "toolkit/interface/PointerRouter.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/interface/ViewWalker.h"
#include "toolkit/interface/WindowEventSink.h"

#include <algorithm>

namespace {

void SetPointField(BMessage* message, const char* name, BPoint value) {
    // One message serves all recipients, so the field is replaced where it exists and added only
    // the first time.
    if (message->ReplacePoint(name, value) != B_OK)
        message->AddPoint(name, value);
}

void SetInt32Field(BMessage* message, const char* name, int32 value) {
    if (message->ReplaceInt32(name, value) != B_OK)
        message->AddInt32(name, value);
}

} // namespace

// Whether `v` is `ancestor` or stands below it.
bool PointerRouter::IsWithin(const BView* v, const BView* ancestor) {
    for (; v != nullptr; v = v->fParent) {
        if (v == ancestor)
            return true;
    }
    return false;
}

BView* PointerRouter::ViewAt(BView* top, BPoint where) {
    if (top == nullptr)
        return nullptr;
    BView* found = nullptr;
    ViewWalker::Options options;
    options.frontFirst = true; // later children lie on top of earlier ones
    ViewWalker::Walk(
        top,
        [&](const ViewWalker::Place& place) {
            if (!place.visible.Contains(where))
                return ViewWalker::Next::SkipChildren;
            // Each deeper hit overwrites the last, so the deepest view wins; `top` has depth 0 and
            // is never the answer.
            if (place.depth > 0)
                found = place.view;
            // The topmost child that contains the point hides the siblings below it, so they are
            // not searched.
            return ViewWalker::Next::ChildrenOnly;
        },
        options);
    return found;
}

void PointerRouter::Route(BView* top, BMessage* message) {
    const uint32 what = message->what;
    const bool left = what == WindowEventSink::kPointerLeft;
    // The pointer-left message is placed at the last known position, and counts as outside the
    // window whatever that position is.
    const BPoint where = left ? fLastPointer : message->GetPoint("where");
    const bool inWindow = !left && fWindow.Bounds().Contains(where);
    BView* under = inWindow ? ViewAt(top, where) : nullptr;
    BView* previous = fPointerView;
    const BPoint lastPointer = fLastPointer;
    const bool wasInWindow = fPointerInWindow;

    // A wheel message leaves this state alone, so the next move still compares against the last
    // real move or button event.
    if (what != B_MOUSE_WHEEL_CHANGED) {
        fPointerView = under;
        fLastPointer = where;
        fPointerInWindow = inWindow;
    }

    std::vector<BView*> recipients;
    // A view can qualify twice, say under the pointer and masked, but must get the message once.
    auto add = [&recipients](BView* view) {
        if (view != nullptr &&
            std::find(recipients.begin(), recipients.end(), view) == recipients.end())
            recipients.push_back(view);
    };
    // The view being left is added first, so it hears of the exit before the new one hears of the
    // entry.
    const bool moved = what == B_MOUSE_MOVED || left;
    if (moved && previous != under)
        add(previous);
    add(under);
    if (what == B_MOUSE_UP)
        add(fMouseDownView);
    if (what != B_MOUSE_WHEEL_CHANGED) {
        for (BView* view : fMasked) {
            if (((view->EventMask() | view->fMouseEventMask) & B_POINTER_EVENTS) != 0)
                add(view);
        }
    }
    // Set before delivery, so that Forget can clear it if a hook removes the view.
    if (what == B_MOUSE_DOWN)
        fMouseDownView = under;

    // A hook may remove or delete any view, the one it runs on included; Forget then
    // clears it from the list before its turn comes.
    std::vector<BView*>* outer = fRecipients;
    fRecipients = &recipients;
    // Views see an ordinary move; the original code is put back after the loop for the caller.
    if (left)
        message->what = B_MOUSE_MOVED;
    for (size_t i = 0; i < recipients.size(); ++i) {
        BView* view = recipients[i];
        if (view == nullptr)
            continue;
        // Worked out at each turn, because an earlier hook may have moved or scrolled views.
        const ViewWalker::Place place = ViewWalker::PlaceOf(view);
        const bool masked = ((view->fEventMask | view->fMouseEventMask) & B_POINTER_EVENTS) != 0;
        if (moved) {
            uint32 transit;
            if (masked) {
                const BRect& visible = place.visible;
                // Both points are tested against the area as it is now. When the pointer leaves
                // the window from inside the view, `now` is false and `before` true, giving
                // B_EXITED_VIEW.
                const bool now = inWindow && visible.Contains(where);
                const bool before = wasInWindow && visible.Contains(lastPointer);
                transit = now ? (before ? B_INSIDE_VIEW : B_ENTERED_VIEW)
                              : (before ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
            } else if (view == under) {
                transit = view == previous ? B_INSIDE_VIEW : B_ENTERED_VIEW;
            } else {
                transit = B_EXITED_VIEW;
            }
            SetInt32Field(message, "be:transit", int32(transit));
        }
        // An offset of (100, 40) turns (130, 50) into (30, 10). `where` is a copy, so overwriting
        // the field does not disturb the next recipient.
        const BPoint local = where - place.offset;
        SetPointField(message, "be:view_where", local);
        SetPointField(message, "where", local);
        fWindow.DeliverToView(view, message);
    }
    if (left)
        message->what = WindowEventSink::kPointerLeft;
    fRecipients = outer;

    if (what == B_MOUSE_UP) {
        fMouseDownView = nullptr;
        std::vector<BView*> masked;
        // The list is rebuilt in its old order, keeping only views that also have a lasting event
        // mask.
        masked.swap(fMasked);
        for (BView* view : masked) {
            view->fMouseEventMask = 0;
            if (view->fEventMask != 0)
                fMasked.push_back(view);
        }
    }
}

void PointerRouter::MaskChanged(BView* view) {
    auto it = std::find(fMasked.begin(), fMasked.end(), view);
    // Any mask bit earns a place in the list; Route checks for B_POINTER_EVENTS itself.
    const bool wants = view->fEventMask != 0 || view->fMouseEventMask != 0;
    if (wants && it == fMasked.end())
        fMasked.push_back(view);
    else if (!wants && it != fMasked.end())
        fMasked.erase(it);
}

void PointerRouter::Forget(BView* view) {
    // The test climbs parent links, so it catches views below `view` only while those links still
    // stand.
    if (IsWithin(fPointerView, view))
        fPointerView = nullptr;
    if (IsWithin(fMouseDownView, view))
        fMouseDownView = nullptr;
    std::erase(fMasked, view);
    if (fRecipients != nullptr)
        std::replace(fRecipients->begin(), fRecipients->end(), view, static_cast<BView*>(nullptr));
}

// The press view and masks stay, so a view hidden during a press still gets the release.
void PointerRouter::Hidden(BView* view) {
    if (IsWithin(fPointerView, view))
        fPointerView = nullptr;
}

void PointerRouter::Reset() {
    fPointerView = nullptr;
    fMouseDownView = nullptr;
    fMasked.clear();
}
