/*
 * Runs threads that start suspended, and hands their results to whoever waits for them. Spawn
 * files a Record, Resume or Wait starts it through Start, and Trampoline runs the function on the
 * new thread and stores its result. If a waiter has claimed the thread, the record stays for it;
 * otherwise the result moves to a fixed ring and the record is dropped. Kill sets a flag that
 * Snooze turns into a ThreadKilled exception, which Trampoline catches. One lock, fLock, guards
 * the map, the ring and the changing part of the records.
 */
#include "toolkit/kernel/ThreadRegistry.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <system_error>

namespace {

// Thrown by snooze in a killed thread and caught by the thread's trampoline, so that
// the thread's stack unwinds. Not derived from std::exception, so that handlers for
// ordinary errors let it pass.
struct ThreadKilled {};

std::atomic<thread_id> sNextId{1};

// 0 means that the thread has no id yet. Trampoline sets it for spawned threads; CurrentId draws
// one from the same counter for the others, so the two kinds cannot collide.
thread_local thread_id tCurrentId = 0;

} // namespace

// The state goes from Suspended to Running to Finished, or straight to Finished when the thread is
// killed before it starts. It is shared by the map, the running thread and its waiters, so it
// outlives its removal from the map.
struct ThreadRegistry::Record {
    enum class State { Suspended, Running, Finished };

    thread_id id = 0;
    std::string name;
    int32 priority = B_NORMAL_PRIORITY;
    thread_func func = nullptr;
    void* data = nullptr;

    // Everything below is guarded by the registry's lock.
    State state = State::Suspended;
    // Joinable until a waiter takes it over or the thread, having finished with no
    // waiter, detaches itself.
    std::thread thread;
    status_t exitValue = B_OK;
    bool killed = false;
    std::condition_variable wake;     // a kill interrupts a snooze
    std::condition_variable finished; // the thread has ended
};

namespace {
// Held as void because Record is private to ThreadRegistry and cannot be named here. Empty in a
// thread that was not spawned by the registry, which is how Snooze tells the two apart.
thread_local std::shared_ptr<void> tCurrentRecord;
}

ThreadRegistry& ThreadRegistry::Instance() {
    static ThreadRegistry* instance = new ThreadRegistry;
    return *instance;
}

thread_id ThreadRegistry::CurrentId() {
    if (tCurrentId == 0)
        tCurrentId = sNextId.fetch_add(1);
    return tCurrentId;
}

thread_id ThreadRegistry::Spawn(thread_func func, const char* name, int32 priority, void* data) {
    if (func == nullptr)
        return B_BAD_VALUE;
    auto record = std::make_shared<Record>();
    record->id = sNextId.fetch_add(1);
    record->name = name != nullptr ? name : "";
    record->priority = priority;
    record->func = func;
    record->data = data;
    std::lock_guard lock(fLock);
    fThreads.emplace(record->id, record);
    return record->id;
}

// Must be called with fLock held; the returned pointer keeps the record alive after the lock is
// released.
std::shared_ptr<ThreadRegistry::Record> ThreadRegistry::Lookup(thread_id id) {
    auto it = fThreads.find(id);
    return it == fThreads.end() ? nullptr : it->second;
}

// The caller's lock also covers the assignment of record->thread: a function that returns at once
// makes Trampoline wait for fLock, so it cannot test joinable() before the thread object is in
// place.
void ThreadRegistry::Start(const std::shared_ptr<Record>& record) {
    record->state = Record::State::Running;
    try {
        record->thread = std::thread(&ThreadRegistry::Trampoline, record);
    } catch (const std::system_error&) {
        // The record stays in the map as a finished thread, so a wait collects B_NO_MEMORY as its
        // result.
        record->state = Record::State::Finished;
        record->exitValue = B_NO_MEMORY;
        record->finished.notify_all();
    }
}

status_t ThreadRegistry::Resume(thread_id id) {
    std::lock_guard lock(fLock);
    auto record = Lookup(id);
    // A thread that ended unwaited has left the map but is still known from the ring, so it counts
    // as being in the wrong state rather than unknown.
    if (!record)
        return IsUnwaited(id) ? B_BAD_THREAD_STATE : B_BAD_THREAD_ID;
    if (record->state != Record::State::Suspended)
        return B_BAD_THREAD_STATE;
    Start(record);
    return B_OK;
}

void ThreadRegistry::Trampoline(std::shared_ptr<Record> record) {
    tCurrentId = record->id;
    tCurrentRecord = record;
    // Linux keeps at most 15 characters of a thread's name.
    std::string shortName = record->name.substr(0, 15);
    if (!shortName.empty())
        pthread_setname_np(pthread_self(), shortName.c_str());

    status_t result;
    // Any other exception passes through, and leaving a thread's function that way ends the
    // process with std::terminate.
    try {
        result = record->func(record->data);
    } catch (const ThreadKilled&) {
        result = B_INTERRUPTED;
    }

    ThreadRegistry& registry = Instance();
    {
        std::lock_guard lock(registry.fLock);
        record->exitValue = result;
        record->state = Record::State::Finished;
        // Nobody has claimed the join: let the system reclaim the thread by itself.
        if (record->thread.joinable()) {
            record->thread.detach();
            registry.KeepUnwaited(record);
        }
        record->finished.notify_all();
    }
    tCurrentRecord.reset();
}

// The first waiter takes the std::thread out of the record and joins it; further waiters sleep on
// `finished` until the state changes.
status_t ThreadRegistry::Wait(thread_id id, status_t* exitValue) {
    if (id == CurrentId())
        return B_BAD_THREAD_ID;
    std::unique_lock lock(fLock);
    auto record = Lookup(id);
    if (!record)
        return TakeUnwaited(id, exitValue) ? B_OK : B_BAD_THREAD_ID;
    if (record->state == Record::State::Suspended)
        Start(record);
    std::thread thread;
    // Moving it out under the lock ensures a single join, and makes Trampoline see a thread that
    // is not joinable, so it neither detaches it nor drops the record.
    if (record->thread.joinable())
        thread = std::move(record->thread);
    if (thread.joinable()) {
        // Trampoline needs fLock to store the result, so joining with the lock held would
        // deadlock.
        lock.unlock();
        thread.join();
        lock.lock();
    }
    record->finished.wait(lock, [&] { return record->state == Record::State::Finished; });
    if (exitValue != nullptr)
        *exitValue = record->exitValue;
    auto it = fThreads.find(id);
    // With several waiters the first to get here erases the entry; the others still read the
    // result through their own pointer.
    if (it != fThreads.end() && it->second == record)
        fThreads.erase(it);
    return B_OK;
}

void ThreadRegistry::KeepUnwaited(const std::shared_ptr<Record>& record) {
    fUnwaited[fNextUnwaited] = {record->id, record->exitValue};
    // After slot 1023 the index returns to 0, where the oldest result is overwritten.
    fNextUnwaited = (fNextUnwaited + 1) % kMaxUnwaited;
    auto it = fThreads.find(record->id);
    if (it != fThreads.end() && it->second == record)
        fThreads.erase(it);
}

bool ThreadRegistry::TakeUnwaited(thread_id id, status_t* exitValue) {
    // Unused slots have id 0, so without this test a search for 0 would match one of them.
    if (id <= 0)
        return false;
    for (Result& result : fUnwaited) {
        if (result.id != id)
            continue;
        if (exitValue != nullptr)
            *exitValue = result.exitValue;
        // Emptying the slot makes a second wait for the same id fail.
        result = Result{};
        return true;
    }
    return false;
}

bool ThreadRegistry::IsUnwaited(thread_id id) const {
    if (id <= 0)
        return false;
    for (const Result& result : fUnwaited) {
        if (result.id == id)
            return true;
    }
    return false;
}

status_t ThreadRegistry::Kill(thread_id id) {
    std::lock_guard lock(fLock);
    auto record = Lookup(id);
    if (!record || record->state == Record::State::Finished)
        return B_BAD_THREAD_ID;
    if (record->state == Record::State::Suspended) {
        record->state = Record::State::Finished;
        record->exitValue = B_INTERRUPTED;
        record->finished.notify_all();
        KeepUnwaited(record);
        return B_OK;
    }
    // The flag stays set, so a thread that is busy now still ends at its next snooze.
    record->killed = true;
    record->wake.notify_all();
    return B_OK;
}

status_t ThreadRegistry::Snooze(bigtime_t microseconds) {
    auto record = std::static_pointer_cast<Record>(tCurrentRecord);
    if (!record) {
        if (microseconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
        return B_OK;
    }
    {
        std::unique_lock lock(fLock);
        auto isKilled = [&] { return record->killed; };
        if (microseconds == B_INFINITE_TIMEOUT) {
            record->wake.wait(lock, isKilled);
        } else if (microseconds > 0) {
            auto deadline =
                std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
            record->wake.wait_until(lock, deadline, isKilled);
        }
        // Reached for 0 and negative times too, so such a snooze does not sleep but still ends a
        // killed thread.
        if (!record->killed)
            return B_OK;
    }
    // Thrown after the block has released fLock, which Trampoline takes again once the stack has
    // unwound.
    throw ThreadKilled{};
}

thread_id ThreadRegistry::Find(const char* name) {
    if (name == nullptr)
        return CurrentId();
    std::lock_guard lock(fLock);
    // The map is ordered by id, so among threads of the same name the lowest id is found;
    // suspended threads count as well.
    for (const auto& [id, record] : fThreads) {
        if (record->state != Record::State::Finished && record->name == name)
            return id;
    }
    return B_NAME_NOT_FOUND;
}

status_t ThreadRegistry::GetName(thread_id id, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0)
        return B_BAD_VALUE;
    std::lock_guard lock(fLock);
    auto record = Lookup(id);
    if (!record)
        return B_BAD_THREAD_ID;
    // A long name is cut: with size 5, "window" becomes "wind" and a terminator, which strncpy
    // would not add here itself.
    std::strncpy(buffer, record->name.c_str(), size - 1);
    buffer[size - 1] = '\0';
    return B_OK;
}
