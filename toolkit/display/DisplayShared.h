#pragma once

#include "toolkit/display/Display.h"

#include <string>
#include <vector>

// What the headless and the SDL display do alike.
namespace display_shared {

// Stacking layers: pop-ups above alerts above ordinary windows.
int StackingLayer(DisplayWindowKind kind);

// Splits UTF-8 text into its characters, one key press each; a stray byte stands alone.
std::vector<std::string> SplitCharacters(const std::string& text);

} // namespace display_shared
