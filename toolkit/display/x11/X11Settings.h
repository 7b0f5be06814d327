#pragma once

#include "toolkit/support/SupportDefs.h"

#include <map>
#include <string>

struct xcb_connection_t;

// The desktop's settings as its settings manager publishes them on X (XSETTINGS: the
// property _XSETTINGS_SETTINGS of the window that owns the selection _XSETTINGS_S<n>).
namespace x11_settings {

// What a _XSETTINGS_SETTINGS property holds: its integers and its strings, by name
// ("Net/DoubleClickTime", "Xcursor/theme"); colours are passed over.
struct Settings {
    std::map<std::string, int32> integers;
    std::map<std::string, std::string> strings;
    bool operator==(const Settings&) const = default;
};

// The settings in a _XSETTINGS_SETTINGS property's bytes; none when the bytes are no
// such property.
Settings Parse(const std::string& data);
// The integer ones alone.
std::map<std::string, int32> Integers(const std::string& data);

// The atoms of screen `screenNumber`'s settings: the manager's selection (_XSETTINGS_S<n>),
// its property (_XSETTINGS_SETTINGS) and the type of the message by which a new manager
// tells every client that it runs (MANAGER).
struct Atoms {
    uint32 selection = 0, property = 0, manager = 0;
};
Atoms Intern(xcb_connection_t* c, int screenNumber);
// The window that owns the selection now: the settings manager's; 0 when none runs.
uint32 Owner(xcb_connection_t* c, const Atoms& atoms);
// The settings that window publishes; none when it has gone or publishes none.
Settings Read(xcb_connection_t* c, const Atoms& atoms, uint32 owner);

} // namespace x11_settings
