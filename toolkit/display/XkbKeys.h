#pragma once

#include "toolkit/support/SupportDefs.h"

// What the displays that read keys through xkbcommon make of a keysym alike.
namespace xkb_keys {

// The key byte (B_LEFT_ARROW, B_TAB, B_FUNCTION_KEY...) of a keysym that names a control
// key, the keypad's included; 0 for every other keysym.
uint8 ControlByte(uint32 keysym);

} // namespace xkb_keys
