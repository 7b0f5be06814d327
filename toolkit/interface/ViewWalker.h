#pragma once

#include "toolkit/interface/BView.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"

#include <cstddef>

// Private to the window layer. The one walk over a window's view tree: top down, a view
// before its children, each view handed over with where it stands in the window, so
// that no one who walks the tree computes a view's offset or visible area from scratch.
// The hit test, the paint pass, the focus order and the hooks the window calls on every
// view all go through it.
class ViewWalker {
public:
    // A view on the walk.
    struct Place {
        BView* view;
        // Where the view's own (0, 0) lies in window coordinates, scrolling included.
        BPoint offset;
        // What of the view shows, clipped by every ancestor, in window coordinates;
        // invalid when nothing does (a hidden view, or one outside its parent).
        BRect visible;
        int depth; // 0 for the root
    };

    // What the walk does after a visit.
    enum class Next {
        Children,     // go on into the view's children, then its later siblings
        SkipChildren, // leave the children out, go on with the later siblings
        ChildrenOnly, // go into the children, but leave the later siblings out
        Stop,         // end the whole walk
    };

    struct Options {
        // Children from the last (the topmost) to the first.
        bool frontFirst = false;
        // Hidden views (and their subtrees) are visited too, with an invalid visible
        // area; by default the walk leaves them out.
        bool hidden = false;
    };

    // Visits `root` and the views below it. `visit(const Place&)` returns a Next;
    // `after(const Place&)`, when given, runs once a view's children are done (not for a
    // view whose visit said SkipChildren or Stop). The tree may change under the walk
    // (a hook adds or removes views): children are taken by index, so the walk never
    // touches a freed view, though it may then miss or repeat one. False when a visit
    // stopped the walk.
    template <class Visit>
    static bool Walk(BView* root, Visit&& visit, Options options = {}) {
        return Walk(
            root, visit, [](const Place&) {}, options);
    }

    template <class Visit, class After>
    static bool Walk(BView* root, Visit&& visit, After&& after, Options options = {}) {
        if (root == nullptr || (root->fHidden && !options.hidden))
            return true;
        Place place = PlaceOf(root);
        place.depth = 0;
        return WalkFrom(place, visit, after, options) != Next::Stop;
    }

    // Where `view` stands in the window, from its ancestors alone; `depth` counts them.
    static Place PlaceOf(BView* view) {
        if (view->fParent != nullptr)
            return ChildPlace(PlaceOf(view->fParent), view);
        // The root (the window's top view) stands at (0, 0) and covers the window.
        Place place{view, view->fFrame.LeftTop() - view->fOrigin, BRect(), 0};
        if (!view->fHidden)
            place.visible = view->fFrame;
        return place;
    }

private:
    template <class Visit, class After>
    static Next WalkFrom(const Place& place, Visit& visit, After& after, const Options& options) {
        const Next next = visit(place);
        if (next == Next::Stop || next == Next::SkipChildren)
            return next;
        BView* view = place.view;
        for (size_t i = 0; i < view->fChildren.size(); ++i) {
            const size_t index = options.frontFirst ? view->fChildren.size() - 1 - i : i;
            BView* child = view->fChildren[index];
            if (child->fHidden && !options.hidden)
                continue;
            const Place childPlace = ChildPlace(place, child);
            const Next childNext = WalkFrom(childPlace, visit, after, options);
            if (childNext == Next::Stop)
                return Next::Stop;
            if (childNext == Next::ChildrenOnly)
                break;
        }
        after(place);
        return next;
    }

    static Place ChildPlace(const Place& parent, BView* child) {
        Place place;
        place.view = child;
        place.offset = parent.offset + child->fFrame.LeftTop() - child->fOrigin;
        place.visible = BRect();
        if (!child->fHidden && parent.visible.IsValid()) {
            const BRect visible = child->fFrame.OffsetByCopy(parent.offset) & parent.visible;
            if (visible.IsValid())
                place.visible = visible;
        }
        place.depth = parent.depth + 1;
        return place;
    }
};
