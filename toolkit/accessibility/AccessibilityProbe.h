#pragma once

#include <string>

// Asks the session bus, once and without starting any service, whether assistive
// technology wants applications to publish themselves: the accessibility bus's
// org.a11y.Status properties IsEnabled and ScreenReaderEnabled, which a screen reader
// or the desktop's accessibility setting turn on. It speaks the few messages it needs
// itself, over a socket of its own that it closes before it returns, so that a
// program nobody listens to loads no D-Bus library and keeps no connection.
class AccessibilityProbe {
public:
    // The session bus's address as the D-Bus library would find it: the environment's
    // DBUS_SESSION_BUS_ADDRESS, else the per-user bus socket in XDG_RUNTIME_DIR; empty
    // when there is none.
    static std::string SessionBusAddress();

    // True when either property is true. False when the bus cannot be reached, the
    // accessibility bus's launcher is not running, or no answer comes within
    // `timeoutMs` milliseconds.
    static bool AssistiveTechnologyWanted(const std::string& busAddress, int timeoutMs = 1000);
};
