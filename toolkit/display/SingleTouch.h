#pragma once

#include "toolkit/display/WindowManagerModel.h"
#include "toolkit/support/SupportDefs.h"

#include <optional>

// A touch screen as the primary button, the same on every display: the first point to
// touch down presses the button where it touches, its moves drag, and its lifting
// releases, so a tap pushes a button and a drag selects text. One point at a time: the
// others that touch while it is down are ignored, and so are their moves and lifts. A
// cancelled touch (the system took it over for a gesture) releases without a click.
//
// The display tells it each touch event with the point's id and carries out the action
// it answers: for anything but None it first moves the model's pointer to where the
// point is, then calls Apply.
class SingleTouch {
public:
    enum class Action { None, Press, Move, Release, Cancel };

    Action Down(int32 id);
    Action Motion(int32 id);
    Action Up(int32 id);
    // The whole touch sequence ended without lifting (every point at once).
    Action Cancel();
    bool Tracking() const { return fPoint.has_value(); }

    // The button events of `action`; the pointer must already stand where the point is.
    static void Apply(Action action, WindowManagerModel& model,
                      std::optional<NativeWindowId> over = {});

private:
    std::optional<int32> fPoint;
};
