/*
 * Turns the command line into a screen scale and a list of ShotAction steps. ParseShotCommandLine
 * takes out --scale and hands the other strings, in their order, to ParseShotActions, which looks
 * each option up in kActions and checks its argument by kind. Failures come back as false with a
 * one-line text in `error`, without a program name or line end, which the caller adds. No state is
 * kept between calls.
 */
#include "tools/ShotAction.h"

#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/support/InterfaceDefs.h"

#include <charconv>
#include <cstdlib>

namespace {

// Ties an option's spelling to its kind and tells whether the string after it belongs to it.
struct ActionName {
    const char* option;
    ShotAction::Kind kind;
    bool takesArgument;
};

// An option marked true swallows the next string; marked false, that string is read as an option
// of its own. A new row needs a case in the switch of ParseShotActions if its argument has to be
// checked, because the default there accepts anything.
constexpr ActionName kActions[] = {
    {"--press", ShotAction::Kind::Press, true},
    {"--tab", ShotAction::Kind::Tab, true},
    {"--move", ShotAction::Kind::Move, true},
    {"--click", ShotAction::Kind::Click, true},
    {"--wheel", ShotAction::Kind::Wheel, true},
    {"--type", ShotAction::Kind::Type, true},
    {"--compose", ShotAction::Kind::Compose, true},
    {"--key", ShotAction::Kind::Key, true},
    {"--activate", ShotAction::Kind::Activate, false},
    {"--deactivate", ShotAction::Kind::Deactivate, false},
    {"--wait", ShotAction::Kind::Wait, true},
    {"--close", ShotAction::Kind::Close, false},
    {"--shot", ShotAction::Kind::Shot, true},
    {"--screen", ShotAction::Kind::Screen, true},
    {"--dump", ShotAction::Kind::Dump, true},
};

// Succeeds only when strtof uses up the whole text, so "12" passes and "12px" does not. `value` is
// written even on failure.
bool ParseNumber(const std::string& text, float* value) {
    // For an empty text strtof stops where it began, which is also the end, so the test below
    // would accept it as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtof(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// "X,Y" with two numbers.
bool ParsePoint(const std::string& text, BPoint* point) {
    // Splits at the first comma: "10,20" gives 10 and 20, while "10," fails on its empty second
    // half.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    // When only the second number is bad, `point` already holds the new x; ParseShotActions then
    // drops the whole action.
    return ParseNumber(text.substr(0, comma), &point->x) &&
           ParseNumber(text.substr(comma + 1), &point->y);
}

// A whole number, 0 or more.
bool ParseWholeNumber(const std::string& text, int* value) {
    const char* end = text.data() + text.size();
    // from_chars takes no leading space or plus sign and reports a number too large for int as an
    // error. "250" is read to the end; "250ms" stops at the m, and "-5" is read but falls to the
    // test for 0 or more.
    auto [rest, status] = std::from_chars(text.data(), end, *value);
    return status == std::errc() && rest == end && *value >= 0;
}

} // namespace

bool ParseShotActions(const std::vector<std::string>& arguments, std::vector<ShotAction>* actions,
                      std::string* error) {
    // On a later failure the list holds the actions read before the bad one, so callers must look
    // at the result first.
    actions->clear();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const ActionName* name = nullptr;
        for (const ActionName& candidate : kActions) {
            if (option == candidate.option)
                name = &candidate;
        }
        if (name == nullptr) {
            *error = "unknown action '" + option + "'";
            return false;
        }
        ShotAction action;
        action.kind = name->kind;
        if (name->takesArgument) {
            // Only the end of the list counts as a missing argument. Otherwise the next string is
            // taken whatever it says: "--type --close" types the text "--close" and closes
            // nothing.
            if (i + 1 >= arguments.size()) {
                *error = option + " needs an argument";
                return false;
            }
            action.text = arguments[++i];
        }
        bool valid = true;
        switch (action.kind) {
        case ShotAction::Kind::Move:
        case ShotAction::Kind::Click:
        case ShotAction::Kind::Wheel:
            valid = ParsePoint(action.text, &action.point);
            break;
        case ShotAction::Kind::Wait:
            valid = ParseWholeNumber(action.text, &action.milliseconds);
            break;
        // The parsed bytes and modifiers are dropped, since the action keeps the name and
        // ShotRunner hands that to the display. Parsing it here refuses a misspelt key before the
        // application is started.
        case ShotAction::Kind::Key: {
            std::string bytes;
            uint32 modifiers = 0;
            valid = HeadlessDisplay::ParseKeyName(action.text, &bytes, &modifiers);
            break;
        }
        case ShotAction::Kind::Press:
        case ShotAction::Kind::Tab:
        case ShotAction::Kind::Shot:
        case ShotAction::Kind::Screen:
        case ShotAction::Kind::Dump:
            valid = !action.text.empty();
            break;
        // Type and Compose take any text, and for Compose an empty one has a meaning. The other
        // kinds that end up here have no argument.
        default:
            break;
        }
        if (!valid) {
            *error = "bad argument '" + action.text + "' for " + option;
            return false;
        }
        actions->push_back(action);
    }
    // A command line with nothing but "--scale 2" also ends here, as its scale has been taken out
    // before.
    if (actions->empty()) {
        *error = "no action given";
        return false;
    }
    return true;
}

// A decimal number from 1 to 3 ("1.5", not "1,5"), rounded to the nearest 1/120.
static bool ParseScale(const std::string& text, PixelScale* scale) {
    double value = 0;
    const char* end = text.data() + text.size();
    // The fixed format refuses exponents such as "1e0", and from_chars expects a point whatever
    // the locale.
    const auto [stop, failure] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // The range test is written as a negation so that a NaN, for which both comparisons are false,
    // is refused too.
    if (text.empty() || failure != std::errc() || stop != end || !(value >= 1 && value <= 3))
        return false;
    *scale = PixelScale::Nearest(value, 1, 3);
    return true;
}

// `scale` is set to 1 before anything is read, so it has a value even when the call fails. On a
// scale error `actions` is left as it was.
bool ParseShotCommandLine(const std::vector<std::string>& arguments, PixelScale* scale,
                          std::vector<ShotAction>* actions, std::string* error) {
    std::vector<std::string> rest;
    bool scaleGiven = false;
    *scale = 1;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--scale") {
            // An action's argument goes with it, whatever it says ("--type --scale").
            rest.push_back(arguments[i]);
            for (const ActionName& name : kActions) {
                if (arguments[i] == name.option && name.takesArgument && i + 1 < arguments.size())
                    rest.push_back(arguments[++i]);
            }
            continue;
        }
        if (i + 1 >= arguments.size()) {
            *error = "--scale needs an argument";
            return false;
        }
        const std::string& text = arguments[++i];
        // scaleGiven is tested first, so a second --scale leaves the first value alone and is
        // reported as a repetition even if its own value is bad.
        if (scaleGiven || !ParseScale(text, scale)) {
            *error = scaleGiven ? "--scale given twice" : "bad argument '" + text + "' for --scale";
            return false;
        }
        scaleGiven = true;
    }
    return ParseShotActions(rest, actions, error);
}

// Returns a string literal, which nobody has to free. The list is kept by hand, so an option added
// to kActions needs its line here as well.
const char* ShotUsage() {
    return "usage: atomarium-shot ACTION...\n"
           "Runs Atomarium on a virtual screen and performs the actions in order, waiting\n"
           "after each until the application is idle.\n"
           "  --scale N         draw at N device pixels per pixel (1 to 3: 1.25, 1.5, 2...),\n"
           "                    as on a high-density screen; coordinates stay unscaled\n"
           "  --press LABEL     click the topmost visible button with that label\n"
           "  --tab TITLE       click the tab with that title\n"
           "  --move X,Y        move the pointer (main window content coordinates)\n"
           "  --click X,Y       move the pointer there and click\n"
           "  --wheel DX,DY     turn the wheel DX notches right and DY down (0.25: a\n"
           "                    touchpad's quarter notch)\n"
           "  --type TEXT       type the text\n"
           "  --compose TEXT    show TEXT as an input method's unfinished text at the\n"
           "                    caret ('' ends it)\n"
           "  --key NAME        press a key: Tab, Enter, Escape, BackSpace, Delete, Left,\n"
           "                    Right, Up, Down, Home, End, Space; Shift+Tab, Ctrl+C, ...\n"
           "  --activate        give the main window the keyboard focus\n"
           "  --deactivate      take the keyboard focus from every window\n"
           "  --wait MS         wait MS milliseconds of real time\n"
           "  --close           ask the main window to close; ends with the program's status\n"
           "  --shot FILE.png   save the main window's content area\n"
           "  --screen FILE.png save the whole virtual screen, pop-ups included\n"
           "  --dump FILE       write the windows and views as JSON (FILE '-': stdout)\n";
}
