/*
 * Finds the screen point at the middle of a view's bounds and gathers the text views among a
 * view's descendants, leaving out the starting view itself.
 */
#include "tests/soak/SoakViews.h"

#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BView.h"

namespace SoakViews {

BPoint ScreenCentre(BView* view) {
    const BRect b = view->Bounds();
    return view->ConvertToScreen(BPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
}

void CollectTextViews(BView* view, std::vector<BTextView*>* out) {
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        BView* child = view->ChildAt(i);
        if (auto* text = dynamic_cast<BTextView*>(child))
            out->push_back(text);
        // Text views are descended into as well, so one nested in another follows it in the list.
        CollectTextViews(child, out);
    }
}

} // namespace SoakViews
