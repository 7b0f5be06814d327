/*
 * Picks the next view for the keyboard focus by three separate searches over the view tree and
 * returns it without changing the tree. Tab order comes from flattening the tree into a list,
 * arrow movement from comparing the frames of siblings, and type-to-find from matching button
 * labels during a walk. A key byte is first turned into a direction, which the sibling search then
 * takes. Nothing is kept between calls, so each answer follows the tree as it stands.
 */
#include "toolkit/interface/FocusNavigator.h"

#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BControl.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/ViewWalker.h"
#include "toolkit/support/InterfaceDefs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace {

// Controls draw the focus themselves (a button underlines its label, an entry field
// frames itself); string views and plain views may be flagged navigable but show
// nothing when they hold the focus, so the arrows pass them by.
bool CanShowFocus(const BView* view) {
    return (view->Flags() & B_NAVIGABLE) != 0 && !view->IsHidden() &&
           dynamic_cast<const BControl*>(view) != nullptr;
}

// How far `candidate` lies beyond `from` in `direction` (negative when it does not),
// and how far their centres stand apart across it; both in the parent's coordinates.
struct Placement {
    float ahead;
    float across;
    bool overlaps;
};

Placement PlacementOf(const BRect& from, const BRect& candidate,
                      FocusNavigator::Direction direction) {
    using Direction = FocusNavigator::Direction;
    Placement p{};
    const bool horizontal = direction == Direction::Left || direction == Direction::Right;
    switch (direction) {
    case Direction::Right:
        p.ahead = candidate.left - from.right;
        break;
    case Direction::Left:
        p.ahead = from.left - candidate.right;
        break;
    case Direction::Down:
        p.ahead = candidate.top - from.bottom;
        break;
    case Direction::Up:
        p.ahead = from.top - candidate.bottom;
        break;
    }
    if (horizontal) {
        // Both ends are inclusive, so extents that share just one coordinate still overlap. With
        // `from` spanning 10 to 30 and the candidate 20 to 44, they overlap and `across` is |64 -
        // 40| / 2 = 12.
        p.overlaps = candidate.top <= from.bottom && candidate.bottom >= from.top;
        p.across = std::fabs((candidate.top + candidate.bottom) - (from.top + from.bottom)) / 2;
    } else {
        p.overlaps = candidate.left <= from.right && candidate.right >= from.left;
        p.across = std::fabs((candidate.left + candidate.right) - (from.left + from.right)) / 2;
    }
    return p;
}

} // namespace

BView* FocusNavigator::Step(BView* top, BView* focus, bool forward) {
    if (top == nullptr)
        return nullptr;
    std::vector<BView*> navigable;
    ViewWalker::Walk(top, [&](const ViewWalker::Place& place) {
        // Depth 0 is `top` itself, which must not become a stop in the Tab order.
        if (place.depth > 0 && (place.view->fFlags & B_NAVIGABLE) != 0)
            navigable.push_back(place.view);
        return ViewWalker::Next::Children;
    });
    if (navigable.empty())
        return nullptr;
    // A null focus, or one that is not in the list, is not found, and stepping then starts from an
    // end. When the focus is the sole entry, wrapping returns it again.
    auto current = std::find(navigable.begin(), navigable.end(), focus);
    if (current == navigable.end())
        return forward ? navigable.front() : navigable.back();
    if (forward)
        return current + 1 == navigable.end() ? navigable.front() : *(current + 1);
    return current == navigable.begin() ? navigable.back() : *(current - 1);
}

BView* FocusNavigator::Beside(BView* focus, Direction direction) {
    if (focus == nullptr)
        return nullptr;
    if (focus->fParent == nullptr)
        return nullptr;
    const BRect from = focus->Frame();
    BView* best = nullptr;
    Placement bestPlace{};
    for (BView* v : focus->fParent->fChildren) {
        if (v == focus || !CanShowFocus(v))
            continue;
        const Placement p = PlacementOf(from, v->Frame(), direction);
        // A gap of 0 still counts as beside; a sibling that reaches back past the focus view's
        // edge does not. Moving right from an edge at 100, a left edge at 100 is kept and one at
        // 98 gives -2 and is passed by.
        if (!p.overlaps || p.ahead < 0)
            continue;
        // The smaller gap wins, then the closer centre. Both tests are strict, so on a full tie
        // the earlier child stays.
        if (best == nullptr || p.ahead < bestPlace.ahead ||
            (p.ahead == bestPlace.ahead && p.across < bestPlace.across)) {
            best = v;
            bestPlace = p;
        }
    }
    return best;
}

BView* FocusNavigator::ButtonLabelled(BView* scope, const std::string& typed) {
    if (scope == nullptr || typed.empty())
        return nullptr;
    BView* exact = nullptr;
    BView* starting = nullptr;
    ViewWalker::Walk(scope, [&](const ViewWalker::Place& place) {
        auto* button = dynamic_cast<BButton*>(place.view);
        if (button == nullptr || (button->Flags() & B_NAVIGABLE) == 0 || !button->IsEnabled())
            return ViewWalker::Next::Children;
        std::string label = button->Label() != nullptr ? button->Label() : "";
        // The cast matters because std::tolower is undefined for negative values, which bytes
        // beyond ASCII may have as plain char.
        for (char& c : label)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (label == typed) {
            exact = button;
            return ViewWalker::Next::Stop;
        }
        // The walk goes on after a prefix match, since a later exact one outranks it: "ok" meets
        // "Okay" first but still yields "OK".
        if (starting == nullptr && label.compare(0, typed.size(), typed) == 0)
            starting = button;
        return ViewWalker::Next::Children;
    });
    return exact != nullptr ? exact : starting;
}

bool FocusNavigator::DirectionFor(uint8 byte, Direction* direction) {
    switch (byte) {
    case B_LEFT_ARROW:
        *direction = Direction::Left;
        return true;
    case B_RIGHT_ARROW:
        *direction = Direction::Right;
        return true;
    case B_UP_ARROW:
        *direction = Direction::Up;
        return true;
    case B_DOWN_ARROW:
        *direction = Direction::Down;
        return true;
    default:
        // `direction` is left unwritten here, so callers must check the result before reading it.
        return false;
    }
}
