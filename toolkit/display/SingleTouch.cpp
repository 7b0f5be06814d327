/*
 * Tracks the id of the one touch point that counts and answers each touch event with a button
 * action, which Apply turns into primary-button calls on the model.
 */
#include "toolkit/display/SingleTouch.h"

#include "toolkit/support/InterfaceDefs.h"

SingleTouch::Action SingleTouch::Down(int32 id) {
    if (fPoint)
        return Action::None;
    fPoint = id;
    return Action::Press;
}

SingleTouch::Action SingleTouch::Motion(int32 id) {
    // An empty fPoint equals no id, so moves without a press give None.
    return fPoint == id ? Action::Move : Action::None;
}

SingleTouch::Action SingleTouch::Up(int32 id) {
    if (fPoint != id)
        return Action::None;
    fPoint.reset();
    return Action::Release;
}

SingleTouch::Action SingleTouch::Cancel() {
    if (!fPoint)
        return Action::None;
    fPoint.reset();
    return Action::Cancel;
}

void SingleTouch::Apply(Action action, WindowManagerModel& model,
                        std::optional<NativeWindowId> over) {
    switch (action) {
    case Action::Press:
        model.ButtonPressed(B_PRIMARY_MOUSE_BUTTON, over);
        break;
    case Action::Release:
        model.ButtonReleased(B_PRIMARY_MOUSE_BUTTON, over);
        break;
    case Action::Cancel:
        // The final true marks the release as cancelled, which the MouseUp event carries along.
        model.ButtonReleased(B_PRIMARY_MOUSE_BUTTON, over, true);
        break;
    case Action::Move:
    case Action::None:
        break;
    }
}
