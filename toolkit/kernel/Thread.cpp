/*
 * Offers the kernel thread calls as plain functions, passing their arguments on to the one
 * ThreadRegistry, which keeps the records and does the checking and locking.
 */
#include "toolkit/kernel/Thread.h"

#include "toolkit/kernel/ThreadRegistry.h"

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data) {
    return ThreadRegistry::Instance().Spawn(func, name, priority, data);
}

status_t resume_thread(thread_id thread) {
    return ThreadRegistry::Instance().Resume(thread);
}

status_t wait_for_thread(thread_id thread, status_t* exitValue) {
    return ThreadRegistry::Instance().Wait(thread, exitValue);
}

status_t kill_thread(thread_id thread) {
    return ThreadRegistry::Instance().Kill(thread);
}

// A killed thread leaves this call by an exception, so it must not become noexcept.
status_t snooze(bigtime_t microseconds) {
    return ThreadRegistry::Instance().Snooze(microseconds);
}

thread_id find_thread(const char* name) {
    return ThreadRegistry::Instance().Find(name);
}

status_t get_thread_name(thread_id thread, char* buffer, size_t size) {
    return ThreadRegistry::Instance().GetName(thread, buffer, size);
}
