#pragma once

#include "toolkit/kernel/Thread.h"

#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The bookkeeping behind the kernel thread functions: one record per spawned thread,
// kept until a wait has collected its result. Internal to the kernel layer.
class ThreadRegistry {
public:
    // Never destroyed, so that threads still running while the program exits can
    // finish their bookkeeping.
    static ThreadRegistry& Instance();

    thread_id Spawn(thread_func func, const char* name, int32 priority, void* data);
    status_t Resume(thread_id id);
    status_t Wait(thread_id id, status_t* exitValue);
    status_t Kill(thread_id id);
    status_t Snooze(bigtime_t microseconds);
    thread_id Find(const char* name);
    status_t GetName(thread_id id, char* buffer, size_t size);

    // The calling thread's id, given on first use to threads not spawned here.
    static thread_id CurrentId();

private:
    struct Record;

    ThreadRegistry() = default;
    std::shared_ptr<Record> Lookup(thread_id id);
    // Starts the record's std::thread; called with fLock held.
    void Start(const std::shared_ptr<Record>& record);
    static void Trampoline(std::shared_ptr<Record> record);
    // Forgets the record of a thread that ended with nobody waiting and keeps only its
    // result, in place of the oldest such result; called with fLock held.
    void KeepUnwaited(const std::shared_ptr<Record>& record);
    // Takes the kept result of a thread that ended unwaited; false when there is none.
    // Called with fLock held.
    bool TakeUnwaited(thread_id id, status_t* exitValue);
    bool IsUnwaited(thread_id id) const;

    // The results of the latest threads that ended with nobody waiting. A program
    // starts and forgets threads all the time (every window has one), so this is a
    // ring of fixed size: ending threads never makes the registry grow.
    struct Result {
        thread_id id = 0;
        status_t exitValue = B_OK;
    };
    static constexpr size_t kMaxUnwaited = 1024;

    std::mutex fLock;
    std::map<thread_id, std::shared_ptr<Record>> fThreads;
    std::array<Result, kMaxUnwaited> fUnwaited{};
    size_t fNextUnwaited = 0;
};
