#pragma once

#include "toolkit/support/SupportDefs.h"

// Microseconds on a monotonic clock: only differences between two readings mean
// anything.
bigtime_t system_time();
