#pragma once

#include "toolkit/support/SupportDefs.h"

#include <map>
#include <string>

struct xcb_connection_t;

// The desktop's settings as its settings manager publishes them on X (XSETTINGS: the
// property _XSETTINGS_SETTINGS of the window that owns the selection _XSETTINGS_S<n>).
namespace x11_settings {

// The integer settings of a _XSETTINGS_SETTINGS property's bytes, by name
// ("Net/DoubleClickTime"); strings and colours are passed over. Empty when the bytes are
// no such property.
std::map<std::string, int32> Integers(const std::string& data);

// The integer settings of screen `screenNumber`'s settings manager; empty without one.
std::map<std::string, int32> Read(xcb_connection_t* c, int screenNumber);

} // namespace x11_settings
