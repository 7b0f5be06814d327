#pragma once

#include "toolkit/support/BPoint.h"
#include "toolkit/support/PixelScale.h"

#include <string>
#include <vector>

// One step of an atomarium-shot script, as its command line gives it.
struct ShotAction {
    enum class Kind {
        Press,      // a click on the topmost visible button with the label `text`
        Tab,        // a click on the tab titled `text`
        Move,       // the pointer to `point`, in the main window's content coordinates
        Click,      // a move to `point` and a click there
        Wheel,      // the wheel turned by `point` (x right, y down) notches, fractions too
        Type,       // `text` typed, character by character
        Compose,    // `text` shown as an input method's unfinished text (empty: none)
        Key,        // the named key `text` ("Tab", "Shift+Tab", "Ctrl+C", ...)
        Activate,   // the main window gets the keyboard focus
        Deactivate, // no window has it
        Wait,       // `milliseconds` of real time
        Close,      // a close request to the main window; the script ends with it
        Shot,       // the main window's content area as a PNG file `text`
        Screen,     // the whole virtual screen as a PNG file `text`
        Dump,       // the windows and views as JSON into the file `text` ("-": stdout)
    };

    Kind kind = Kind::Wait;
    std::string text;
    BPoint point;
    int milliseconds = 0;
};

// Reads the actions from the arguments after the program name. False with `error` set
// when an action is unknown, lacks its argument or has a bad one, or when there is none.
bool ParseShotActions(const std::vector<std::string>& arguments, std::vector<ShotAction>* actions,
                      std::string* error);

// The whole command line: an optional "--scale N" (a decimal number from 1 to 3, such as
// 1.25 or 2, to the nearest 1/120: the virtual screen's device pixels per logical pixel,
// 1 when not given) anywhere among the actions, which ParseShotActions reads. False with
// `error` set on a bad or repeated scale.
bool ParseShotCommandLine(const std::vector<std::string>& arguments, PixelScale* scale,
                          std::vector<ShotAction>* actions, std::string* error);

// The usage text, one action a line.
const char* ShotUsage();
