#pragma once

#include "toolkit/support/SupportDefs.h"

// Kernel threads: named, prioritised threads that are created suspended and can be
// waited for and killed by id. Every thread that asks for its id gets one, the
// program's main thread included.

using thread_id = int32;
using thread_func = int32 (*)(void* data);

// Priorities. They are recorded and reported but do not change scheduling.
enum : int32 {
    B_IDLE_PRIORITY = 0,
    B_LOWEST_ACTIVE_PRIORITY = 1,
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
    B_URGENT_PRIORITY = 110,
    B_REAL_TIME_PRIORITY = 120,
};

// Creates a thread that will run func(data) once resume_thread is called. Returns its
// id (positive), or B_BAD_VALUE for a null function.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);

// Starts a thread made by spawn_thread. B_BAD_THREAD_STATE when it already runs.
status_t resume_thread(thread_id thread);

// Waits until the thread has ended and gives its return value (B_INTERRUPTED for a
// killed thread). A thread that was never resumed is resumed first. Once a wait has
// returned, the id is gone: waiting again, waiting for an unknown id, or a thread
// waiting for itself gives B_BAD_THREAD_ID at once. The results of threads that ended
// with nobody waiting are kept for the latest 1024 of them only.
status_t wait_for_thread(thread_id thread, status_t* exitValue);

// Marks the thread as killed. The thread ends at its next snooze, which unwinds its
// stack; a thread that never snoozes runs to its end. A thread killed before it was
// resumed never runs. Nothing may rely on killing a thread that holds a lock.
status_t kill_thread(thread_id thread);

// Sleeps the calling thread. In a killed kernel thread it does not return: it unwinds
// the thread's stack to its start, so it must not be called where an exception may
// not pass (a destructor, a noexcept function) and must not be caught by catch (...).
status_t snooze(bigtime_t microseconds);

// The calling thread's id for a null name; otherwise the id of a live kernel thread
// of that name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);

// Copies the name given to spawn_thread; B_BAD_THREAD_ID for an unknown id.
status_t get_thread_name(thread_id thread, char* buffer, size_t size);
