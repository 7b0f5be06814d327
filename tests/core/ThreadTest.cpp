/*
 * Runs real threads through the kernel calls for spawning, resuming, waiting, killing and finding
 * them, and checks the status codes and exit values that come back. Except for ReturnItsNumber,
 * the thread functions get a Probe through their void* argument: the thread opens gates and sets
 * atomics in it, and the test body waits on or reads them. That lets a test act at a known point
 * of the thread's run without guessing with sleeps. The last tests look at what stays behind after
 * threads nobody waited for, and at the clock.
 */
#include "toolkit/kernel/Thread.h"
#include "toolkit/kernel/SystemTime.h"

#include "tests/HeapInUse.h"
#include "tests/core/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

using namespace std::chrono_literals;

namespace {

struct Probe {
    Gate started;
    std::atomic<thread_id> seenId{0};
    std::atomic<bool> unwound{false};
    Gate release;
};

int32 RecordAndReturn(void* data) {
    auto* probe = static_cast<Probe*>(data);
    // Stored before the gate opens, so whoever gets past the gate finds the id already there.
    probe->seenId = find_thread(nullptr);
    probe->started.Open();
    return 42;
}

// Sets its flag when destroyed, so a test can see that a stack was unwound.
struct UnwindMarker {
    std::atomic<bool>& flag;
    ~UnwindMarker() { flag = true; }
};

// The marker is built before the gate opens, so a kill sent after `started` finds it on the stack.
// The loop ignores what snooze returns, which leaves unwinding out of the call as the only way to
// end.
int32 SnoozeForever(void* data) {
    auto* probe = static_cast<Probe*>(data);
    UnwindMarker marker{probe->unwound};
    probe->started.Open();
    for (;;)
        snooze(1000);
}

int32 SleepLong(void* data) {
    auto* probe = static_cast<Probe*>(data);
    UnwindMarker marker{probe->unwound};
    probe->started.Open();
    // In microseconds. A kill that merely waited for this to run out would take the full minute.
    snooze(60'000'000);
    return 0;
}

// Blocks on a gate instead of in snooze, so a kill finds no snooze at which to end it.
int32 WaitForReleaseThenReturn(void* data) {
    auto* probe = static_cast<Probe*>(data);
    probe->started.Open();
    probe->release.Wait();
    return 7;
}

} // namespace

TEST(ThreadTest, RunsOnlyAfterResumeAndReportsItsOwnId) {
    Probe probe;
    thread_id id = spawn_thread(RecordAndReturn, "probe", B_NORMAL_PRIORITY, &probe);
    ASSERT_GT(id, 0);
    // Not started: the thread must not run within a generous interval.
    EXPECT_FALSE(probe.started.WaitFor(50ms));
    ASSERT_EQ(resume_thread(id), B_OK);
    // The thread may be running or already finished by now; both must give the same error.
    EXPECT_EQ(resume_thread(id), B_BAD_THREAD_STATE);

    status_t exitValue = 0;
    ASSERT_EQ(wait_for_thread(id, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 42);
    EXPECT_EQ(probe.seenId.load(), id);
}

TEST(ThreadTest, WaitErrorsNeverHang) {
    Probe probe;
    thread_id id = spawn_thread(RecordAndReturn, "once", B_NORMAL_PRIORITY, &probe);
    ASSERT_EQ(resume_thread(id), B_OK);
    ASSERT_EQ(wait_for_thread(id, nullptr), B_OK);

    struct Case {
        const char* what;
        thread_id id;
    };
    // The first wait used up `id`, so a second one must fail like a wait for an id that was never
    // given out. A thread waiting for itself would never return.
    const Case cases[] = {
        {"second wait", id},
        {"unknown id", 999'999},
        {"negative id", -1},
        {"the caller itself", find_thread(nullptr)},
    };
    for (const Case& c : cases) {
        // A marker value: a failed wait must leave the caller's variable untouched.
        status_t exitValue = 1234;
        EXPECT_EQ(wait_for_thread(c.id, &exitValue), B_BAD_THREAD_ID) << c.what;
        EXPECT_EQ(exitValue, 1234) << c.what;
    }
    EXPECT_EQ(resume_thread(999'999), B_BAD_THREAD_ID);
    EXPECT_EQ(kill_thread(999'999), B_BAD_THREAD_ID);
    EXPECT_EQ(spawn_thread(nullptr, "null", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
}

// There is no resume here, so the wait itself has to start the thread or it would block for good.
TEST(ThreadTest, WaitStartsAThreadThatWasNeverResumed) {
    Probe probe;
    thread_id id = spawn_thread(RecordAndReturn, "lazy", B_NORMAL_PRIORITY, &probe);
    status_t exitValue = 0;
    ASSERT_EQ(wait_for_thread(id, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 42);
    EXPECT_TRUE(probe.started.IsOpen());
}

TEST(ThreadTest, KillEndsTheThreadAtItsNextSnoozeAndUnwindsItsStack) {
    Probe probe;
    thread_id id = spawn_thread(SnoozeForever, "looping", B_NORMAL_PRIORITY, &probe);
    ASSERT_EQ(resume_thread(id), B_OK);
    // Without this the kill could come before the function runs; the exit value would be the same,
    // but no marker would exist to set `unwound`.
    probe.started.Wait();
    ASSERT_EQ(kill_thread(id), B_OK);
    status_t exitValue = 0;
    ASSERT_EQ(wait_for_thread(id, &exitValue), B_OK);
    EXPECT_EQ(exitValue, B_INTERRUPTED);
    EXPECT_TRUE(probe.unwound.load());
}

TEST(ThreadTest, KillInterruptsALongSnooze) {
    Probe probe;
    thread_id id = spawn_thread(SleepLong, "sleeper", B_NORMAL_PRIORITY, &probe);
    ASSERT_EQ(resume_thread(id), B_OK);
    probe.started.Wait();
    bigtime_t start = system_time();
    ASSERT_EQ(kill_thread(id), B_OK);
    ASSERT_EQ(wait_for_thread(id, nullptr), B_OK);
    // The snooze was for a minute; a kill must cut it short.
    EXPECT_LT(system_time() - start, 10'000'000);
    EXPECT_TRUE(probe.unwound.load());
}

TEST(ThreadTest, AKilledThreadThatNeverSnoozesRunsToItsEnd) {
    Probe probe;
    thread_id id = spawn_thread(WaitForReleaseThenReturn, "busy", B_NORMAL_PRIORITY, &probe);
    ASSERT_EQ(resume_thread(id), B_OK);
    probe.started.Wait();
    ASSERT_EQ(kill_thread(id), B_OK);
    // The kill is already requested when the thread is let go, yet its own 7 must come back and
    // not B_INTERRUPTED.
    probe.release.Open();
    status_t exitValue = 0;
    ASSERT_EQ(wait_for_thread(id, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 7);
}

TEST(ThreadTest, AThreadKilledBeforeResumeNeverRuns) {
    Probe probe;
    thread_id id = spawn_thread(RecordAndReturn, "stillborn", B_NORMAL_PRIORITY, &probe);
    ASSERT_EQ(kill_thread(id), B_OK);
    // The killed thread keeps its entry until it is waited for, so the error concerns its state
    // and not an unknown id.
    EXPECT_EQ(resume_thread(id), B_BAD_THREAD_STATE);
    status_t exitValue = 0;
    ASSERT_EQ(wait_for_thread(id, &exitValue), B_OK);
    EXPECT_EQ(exitValue, B_INTERRUPTED);
    EXPECT_FALSE(probe.started.IsOpen());
}

TEST(ThreadTest, EveryThreadHasAnIdAndSpawnedOnesCanBeFoundByName) {
    thread_id main = find_thread(nullptr);
    EXPECT_GT(main, 0);
    EXPECT_EQ(find_thread(nullptr), main);

    Probe probe;
    thread_id id =
        spawn_thread(WaitForReleaseThenReturn, "findable worker", B_LOW_PRIORITY, &probe);
    EXPECT_NE(id, main);
    // Found by name before it has been resumed, so spawning alone registers the name.
    EXPECT_EQ(find_thread("findable worker"), id);
    char name[64] = {};
    ASSERT_EQ(get_thread_name(id, name, sizeof name), B_OK);
    EXPECT_STREQ(name, "findable worker");
    ASSERT_EQ(resume_thread(id), B_OK);
    // May open before the thread gets to its wait; the test relies on the gate staying open.
    probe.release.Open();
    ASSERT_EQ(wait_for_thread(id, nullptr), B_OK);
    EXPECT_EQ(find_thread("findable worker"), B_NAME_NOT_FOUND);
}

// Threads that end with nobody waiting, and threads that are never resumed, must not
// show up as leaked threads or memory in the sanitizer builds.
TEST(ThreadTest, UnwaitedAndUnresumedThreadsAreReclaimed) {
    constexpr int kThreads = 32;
    Probe probes[kThreads];
    for (Probe& probe : probes) {
        thread_id id = spawn_thread(RecordAndReturn, "fire and forget", B_NORMAL_PRIORITY, &probe);
        ASSERT_EQ(resume_thread(id), B_OK);
    }
    for (Probe& probe : probes)
        probe.started.Wait();
    // RecordAndReturn would dereference this null argument, which is fine only as long as the
    // thread is not started.
    EXPECT_GT(spawn_thread(RecordAndReturn, "never resumed", B_NORMAL_PRIORITY, nullptr), 0);
}

// The pointer is the number itself and points at nothing: 1000 goes in as a pointer value and
// comes back as exit value 1000.
int32 ReturnItsNumber(void* data) {
    return int32(reinterpret_cast<intptr_t>(data));
}

// A program starts threads that nobody waits for all the time (each window has one):
// their ends must not make the registry grow, and the latest of them still give their
// result to a late wait.
TEST(ThreadTest, ThreadsEndingUnwaitedKeepTheirResultButNoMemory) {
    // One after the other: threads running side by side would have the allocator make
    // arenas for them, which is its own growth and none of the registry's.
    auto runUnwaited = [](int count) {
        thread_id last = -1;
        for (int i = 1; i <= count; ++i) {
            last = spawn_thread(ReturnItsNumber, "unwaited", B_NORMAL_PRIORITY,
                                reinterpret_cast<void*>(intptr_t(i)));
            resume_thread(last);
            // Ended once its name is gone from the live threads.
            while (find_thread("unwaited") >= 0)
                snooze(100);
        }
        return last;
    };
    // A warm-up, so that allocations made once, on first use, are not counted as growth.
    runUnwaited(50);
    const size_t before = HeapInUse();
    const thread_id last = runUnwaited(1000);
    // 16 KiB over 1000 threads is about 16 bytes each, too little for a record kept per thread.
    // The casts to signed let a shrinking heap give a negative difference instead of a huge one.
    EXPECT_LE(long(HeapInUse()) - long(before), 16 * 1024);

    status_t exitValue = 0;
    ASSERT_EQ(wait_for_thread(last, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 1000);
    EXPECT_EQ(wait_for_thread(last, &exitValue), B_BAD_THREAD_ID);
    // Relies on ids being handed out in sequence, which makes this the 999th thread, ended and not
    // waited for. Resume still knows it and reports its state, while kill treats it as gone.
    EXPECT_EQ(resume_thread(last - 1), B_BAD_THREAD_STATE);
    EXPECT_EQ(kill_thread(last - 1), B_BAD_THREAD_ID);
}

TEST(ThreadTest, SystemTimeIsMonotonicAndSnoozeWaitsAtLeastItsTime) {
    bigtime_t before = system_time();
    ASSERT_EQ(snooze(2000), B_OK);
    bigtime_t after = system_time();
    // Only a lower bound, since a busy machine may wake the thread much later.
    EXPECT_GE(after - before, 2000);
}
