#pragma once

#include "toolkit/support/SupportDefs.h"

// Counting semaphores named by id. A thread that must sleep until a deadline and yet
// react at once to another thread waits on one with a timeout: releasing it ends the
// wait at once, where polling a flag in short naps would wake the thread again and
// again for nothing.

using sem_id = int32;

// How acquire_sem_etc reads its timeout.
enum : uint32 {
    B_RELATIVE_TIMEOUT = 0x8,  // microseconds from now
    B_ABSOLUTE_TIMEOUT = 0x10, // a reading of system_time()
};

// A semaphore holding `count` (0 or more); its id is positive, or B_BAD_VALUE for a
// negative count.
sem_id create_sem(int32 count, const char* name);

// Ends every wait on the semaphore with B_BAD_SEM_ID, and the id with it.
status_t delete_sem(sem_id sem);

// Takes one unit, waiting as long as it takes.
status_t acquire_sem(sem_id sem);

// Takes `count` units at once. With neither timeout flag it waits as long as it takes;
// otherwise it gives up with B_TIMED_OUT at the timeout, or at once with B_WOULD_BLOCK
// for a relative timeout of 0 or less when the units are not there. A wait is not a
// point where a killed thread ends: that happens at its next snooze.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);

// Adds one unit and wakes a thread waiting for it.
status_t release_sem(sem_id sem);

// The units held now; B_BAD_SEM_ID for an unknown id.
status_t get_sem_count(sem_id sem, int32* count);
