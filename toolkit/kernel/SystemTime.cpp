/*
 * Gives the steady clock's reading, cut to whole microseconds.
 */
#include "toolkit/kernel/SystemTime.h"

#include <chrono>

bigtime_t system_time() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
