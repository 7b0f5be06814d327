#pragma once

#include <string>

// The keyboard layouts of an X server, set as a user's desktop sets them (setxkbmap), so
// that a test can type on a non-Latin keyboard: with "ru,us" the Russian layout is the
// active one and the US layout the second group.
class KeyboardLayout {
public:
    static bool Available();

    // Sets the layouts, the first one active; false with *error set when setxkbmap fails
    // or the server does not report them afterwards.
    static bool Set(const std::string& display, const std::string& layouts, std::string* error);

    // The layouts the server reports ("ru,us"); empty when it cannot be asked.
    static std::string Layouts(const std::string& display);
};
