/*
 * Checks the kernel-style semaphore calls: timeouts, taking several units at once, waking by
 * release or delete, and refused arguments. Tests with a second thread don't sleep to get it
 * waiting first; they are built so that either order of the two threads gives the same result.
 */
#include "toolkit/kernel/Semaphore.h"
#include "toolkit/kernel/SystemTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

namespace {

constexpr bigtime_t kFarAway = 60'000'000; // a wait that only a release or a delete ends

struct TimeoutCase {
    const char* name;
    uint32 flags;
    bigtime_t timeout; // relative, or from now for an absolute timeout
    status_t expected;
};

void PrintTo(const TimeoutCase& c, std::ostream* out) {
    *out << c.name;
}

class SemaphoreTimeoutTest : public testing::TestWithParam<TimeoutCase> {};

// After the failed wait the count must still be 0: a waiter that gives up may leave no claim
// behind.
TEST_P(SemaphoreTimeoutTest, AnEmptySemaphoreGivesUpAtItsTimeoutAndTakesNothing) {
    const TimeoutCase& c = GetParam();
    const sem_id sem = create_sem(0, "empty");
    ASSERT_GT(sem, 0);
    const bigtime_t before = system_time();
    // An absolute timeout is a point in time, known only when the test runs, so the case holds an
    // offset. AbsolutePast becomes before - 1000, a deadline already gone.
    const bigtime_t timeout = (c.flags & B_ABSOLUTE_TIMEOUT) != 0 ? before + c.timeout : c.timeout;
    EXPECT_EQ(acquire_sem_etc(sem, 1, c.flags, timeout), c.expected);
    // Only the lower bound is checked, since a busy machine may wake the thread late. Negative
    // timeouts count as zero.
    EXPECT_GE(system_time() - before, std::max<bigtime_t>(c.timeout, 0));
    int32 count = -1;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(delete_sem(sem), B_OK);
}

// A relative timeout of zero or less reports B_WOULD_BLOCK, while an absolute one in the past
// reports B_TIMED_OUT. 3000 microseconds keep the real waits short.
INSTANTIATE_TEST_SUITE_P(
    Timeouts, SemaphoreTimeoutTest,
    testing::Values(TimeoutCase{"RelativeZero", B_RELATIVE_TIMEOUT, 0, B_WOULD_BLOCK},
                    TimeoutCase{"RelativeNegative", B_RELATIVE_TIMEOUT, -5, B_WOULD_BLOCK},
                    TimeoutCase{"Relative", B_RELATIVE_TIMEOUT, 3000, B_TIMED_OUT},
                    TimeoutCase{"AbsolutePast", B_ABSOLUTE_TIMEOUT, -1000, B_TIMED_OUT},
                    TimeoutCase{"Absolute", B_ABSOLUTE_TIMEOUT, 3000, B_TIMED_OUT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SemaphoreTest, UnitsAreTakenAllAtOnceOrNotAtAll) {
    const sem_id sem = create_sem(2, "units");
    ASSERT_GT(sem, 0);
    EXPECT_EQ(acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    // Succeeds only if the refused request for 3 left both units in place.
    EXPECT_EQ(acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, 0), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    EXPECT_EQ(release_sem(sem), B_OK);
    EXPECT_EQ(release_sem(sem), B_OK);
    int32 count = -1;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(acquire_sem(sem), B_OK);
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(delete_sem(sem), B_OK);
}

// A release from another thread ends a wait long before its deadline, whichever way
// the deadline is given, an endless one included.
TEST(SemaphoreTest, AReleaseEndsAWaitBeforeItsDeadline) {
    struct Wait {
        uint32 flags;
        bigtime_t timeout;
    };
    const bigtime_t now = system_time();
    // The last entry has no flags, so its timeout of 0 must be ignored and the call must wait like
    // acquire_sem.
    for (const Wait& wait :
         {Wait{B_RELATIVE_TIMEOUT, kFarAway}, Wait{B_ABSOLUTE_TIMEOUT, now + kFarAway},
          Wait{B_RELATIVE_TIMEOUT, B_INFINITE_TIMEOUT},
          Wait{B_ABSOLUTE_TIMEOUT, B_INFINITE_TIMEOUT}, Wait{0, 0}}) {
        const sem_id sem = create_sem(0, "release");
        // Starts as an error, so B_OK can only come from the waiter.
        std::atomic<status_t> result{B_ERROR};
        std::thread waiter([&] { result = acquire_sem_etc(sem, 1, wait.flags, wait.timeout); });
        // May run before the waiter has begun to wait; the unit then lies ready and the acquire
        // still succeeds.
        EXPECT_EQ(release_sem(sem), B_OK);
        waiter.join();
        EXPECT_EQ(result.load(), B_OK) << "flags " << wait.flags << ", timeout " << wait.timeout;
        EXPECT_EQ(delete_sem(sem), B_OK);
    }
}

TEST(SemaphoreTest, DeletingEndsEveryWaitAndTheId) {
    const sem_id sem = create_sem(0, "deleted");
    std::vector<std::thread> waiters;
    std::atomic<int> badIds{0};
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value, because the loop changes it while the threads run. The
        // first thread waits without a timeout, the others with one.
        waiters.emplace_back([&, i] {
            const status_t status =
                i == 0 ? acquire_sem(sem) : acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kFarAway);
            badIds += status == B_BAD_SEM_ID ? 1 : 0;
        });
    }
    // A thread that calls only after this finds the id gone and gets the same status as one woken
    // by it, so the count is 3 either way.
    EXPECT_EQ(delete_sem(sem), B_OK);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(badIds.load(), 3);

    int32 count = 0;
    EXPECT_EQ(delete_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(get_sem_count(sem, &count), B_BAD_SEM_ID);
}

TEST(SemaphoreTest, BadArgumentsAreRefused) {
    EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);
    // A null name is accepted, unlike a negative count.
    const sem_id sem = create_sem(1, nullptr);
    ASSERT_GT(sem, 0);
    // Zero units are refused even though one is free.
    EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), B_BAD_VALUE);
    EXPECT_EQ(get_sem_count(sem, nullptr), B_BAD_VALUE);
    EXPECT_EQ(delete_sem(sem), B_OK);
}

} // namespace
