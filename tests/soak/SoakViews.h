#pragma once

#include "toolkit/support/BPoint.h"

#include <vector>

class BTextView;
class BView;

// Finding the views a soak aims at, as the headless soak and the desktop soak's layout
// share it. The view's window must be locked.
namespace SoakViews {

// The screen point at the centre of the view.
BPoint ScreenCentre(BView* view);
// Every text view below `view`, depth first.
void CollectTextViews(BView* view, std::vector<BTextView*>* out);

} // namespace SoakViews
