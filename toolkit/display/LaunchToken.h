#pragma once

#include <string>

// What the launcher that started the program left in its environment so that the
// desktop can end its launch feedback and let the first window take the focus: the X11
// startup id (DESKTOP_STARTUP_ID) and the Wayland activation token
// (XDG_ACTIVATION_TOKEN). Both are read once and removed from the environment, so that
// programs started from here do not present the launcher's token as their own; the
// first ordinary window a display makes takes each of them, once.
class LaunchToken {
public:
    // Reads both variables and removes them from the environment; later calls do
    // nothing. The environment is not safe to change while other threads may read it, so
    // Display::PrepareEnvironment calls this before the program starts any thread.
    static void TakeFromEnvironment();

    // The startup id, or empty when there was none or it was already taken.
    static std::string TakeStartupId();
    // The activation token, or empty when there was none or it was already taken.
    static std::string TakeActivationToken();
};
