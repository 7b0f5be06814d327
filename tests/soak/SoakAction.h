#pragma once

#include <string>
#include <vector>

// One step of a soak run, as a user would do it. The numbers are resolved against the
// application's state when the step runs (a field index counts the fields of the page
// shown then), so a list of steps replays in a fresh application.
struct SoakAction {
    enum class Kind {
        Glide,       // the pointer to window point (a, b) in c steps
        Push,        // a click on the element button of ordinal a
        ClickTab,    // a click on tab a
        ClickField,  // a click in text view a (modulo their count) of the shown page
        ClickAbout,  // a click on the About button
        AnswerAlert, // a: 0 clicks the alert's button, 1 presses Enter, 2 Space
        Type,        // `text` typed key by key
        Paste,       // `text` put on the clipboard, then Ctrl+V
        Key,         // the named key `text`
        Activate,    // the main window gets the keyboard focus
        Deactivate,  // no window has it
        HintPress,   // onto the panel's background, a ms later a click (on ordinal b, or
                     // on the background when b is 0)
        HintLeave,   // onto the panel's background, a ms later off it
        Wait,        // a ms of real time
    };

    Kind kind = Kind::Wait;
    int a = 0;
    int b = 0;
    int c = 0;
    std::string text;

    // One line, with the text escaped: "type \"ab\\xff\"".
    std::string Describe() const;
};

// The list, one action a line, numbered.
std::string DescribeAll(const std::vector<SoakAction>& actions);
