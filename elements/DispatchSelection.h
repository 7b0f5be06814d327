#pragma once

#include "elements/SelectionOutcome.h"

#include <cstdint>

// Decides from a message code alone whether the main window ignores the message,
// fills the data pages with an element's texts, or passes the message on.
SelectionOutcome DispatchSelection(std::uint32_t code);
