#pragma once

#include "toolkit/display/Display.h"

#include <string>

// The displays that are modules of their own, installed beside the program and opened
// only in the sessions that use them. Each module has one entry point of this type under
// kOpenDisplayEntry: it opens its display as Open does (null and *error set to one line
// when that fails) and hands it over to the caller.
using OpenDisplayEntry = Display* (*)(std::string* error);
inline constexpr const char* kOpenDisplayEntry = "AtomariumOpenDisplay";

// The module of the native Wayland display, found in a module folder beside the program.
inline constexpr const char* kWaylandDisplayModule = "atomarium-wayland.so";
