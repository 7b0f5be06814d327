/*
 * Implements counting semaphores on a mutex and a condition variable, reached through integer ids.
 * A process-wide table maps an id to a shared Semaphore. An operation looks it up under the
 * table's lock, lets that lock go and then works under the semaphore's own lock, so a long wait
 * holds up no other semaphore. Waiting threads keep their own shared_ptr, which lets a deletion
 * drop the table's entry while they are still asleep.
 */
#include "toolkit/kernel/Semaphore.h"

#include "toolkit/kernel/SystemTime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Times 1000 this still fits in a signed 64-bit count of nanoseconds, where a larger number of
// microseconds could overflow in the conversion.
constexpr bigtime_t kFarthestDeadline = INT64_MAX / 1000 - 1;

struct Semaphore {
    std::string name;
    std::mutex lock;
    std::condition_variable changed;
    int32 count = 0;      // guarded by lock
    bool deleted = false; // guarded by lock
};

// Never destroyed, so that threads still waiting while the program exits can finish.
class SemaphoreTable {
public:
    static SemaphoreTable& Instance() {
        static SemaphoreTable* table = new SemaphoreTable;
        return *table;
    }

    sem_id Add(std::shared_ptr<Semaphore> semaphore) {
        const sem_id id = fNextId.fetch_add(1);
        std::lock_guard lock(fLock);
        fSemaphores.emplace(id, std::move(semaphore));
        return id;
    }

    std::shared_ptr<Semaphore> Find(sem_id id) {
        std::lock_guard lock(fLock);
        auto it = fSemaphores.find(id);
        return it == fSemaphores.end() ? nullptr : it->second;
    }

    std::shared_ptr<Semaphore> Remove(sem_id id) {
        std::lock_guard lock(fLock);
        auto it = fSemaphores.find(id);
        if (it == fSemaphores.end())
            return nullptr;
        std::shared_ptr<Semaphore> semaphore = std::move(it->second);
        fSemaphores.erase(it);
        return semaphore;
    }

private:
    SemaphoreTable() = default;

    std::atomic<sem_id> fNextId{1};
    std::mutex fLock;
    std::map<sem_id, std::shared_ptr<Semaphore>> fSemaphores;
};

} // namespace

sem_id create_sem(int32 count, const char* name) {
    if (count < 0)
        return B_BAD_VALUE;
    auto semaphore = std::make_shared<Semaphore>();
    semaphore->name = name != nullptr ? name : "";
    semaphore->count = count;
    return SemaphoreTable::Instance().Add(std::move(semaphore));
}

status_t delete_sem(sem_id sem) {
    // Taking the id out of the table first stops new lookups; threads that found the semaphore
    // earlier learn of the deletion from the flag.
    std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Instance().Remove(sem);
    if (!semaphore)
        return B_BAD_SEM_ID;
    std::lock_guard lock(semaphore->lock);
    semaphore->deleted = true;
    semaphore->changed.notify_all();
    return B_OK;
}

status_t acquire_sem(sem_id sem) {
    return acquire_sem_etc(sem, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout) {
    if (count < 1)
        return B_BAD_VALUE;
    std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Instance().Find(sem);
    if (!semaphore)
        return B_BAD_SEM_ID;

    bool timed = (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) != 0;
    bigtime_t deadline = timeout;
    // With both flags set the timeout counts as relative.
    if (timed && (flags & B_RELATIVE_TIMEOUT) != 0) {
        if (timeout <= 0) {
            deadline = 0;
        } else {
            const bigtime_t now = system_time();
            // Compared by subtraction, because adding first could overflow for a huge timeout.
            deadline = timeout > B_INFINITE_TIMEOUT - now ? B_INFINITE_TIMEOUT : now + timeout;
        }
    }
    // The steady clock counts in nanoseconds: a deadline beyond what it can hold is
    // as good as none.
    if (deadline > kFarthestDeadline)
        timed = false;

    std::unique_lock lock(semaphore->lock);
    auto ready = [&] { return semaphore->deleted || semaphore->count >= count; };
    if (!timed) {
        semaphore->changed.wait(lock, ready);
    } else if (!ready()) {
        // This answers without sleeping. An absolute deadline that is already past goes through
        // wait_until instead and gives B_TIMED_OUT.
        if ((flags & B_RELATIVE_TIMEOUT) != 0 && timeout <= 0)
            return B_WOULD_BLOCK;
        // system_time() reads the steady clock, so the deadline converts to it directly.
        const std::chrono::steady_clock::time_point until{std::chrono::microseconds(deadline)};
        if (!semaphore->changed.wait_until(lock, until, ready))
            return B_TIMED_OUT;
    }
    // Either condition ends the wait, and deletion wins even when enough units are there.
    if (semaphore->deleted)
        return B_BAD_SEM_ID;
    // The lock is still the one ready() was checked under, so the count cannot fall below 0:
    // holding 3, a request for 2 leaves 1, while one for 4 waits with nothing taken.
    semaphore->count -= count;
    return B_OK;
}

status_t release_sem(sem_id sem) {
    std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Instance().Find(sem);
    if (!semaphore)
        return B_BAD_SEM_ID;
    std::lock_guard lock(semaphore->lock);
    ++semaphore->count;
    // Waiters may ask for different amounts: waking just one could pick a thread that needs 3
    // units and leave asleep one that needs 1.
    semaphore->changed.notify_all();
    return B_OK;
}

status_t get_sem_count(sem_id sem, int32* count) {
    std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Instance().Find(sem);
    if (!semaphore || count == nullptr)
        return semaphore ? B_BAD_VALUE : B_BAD_SEM_ID;
    std::lock_guard lock(semaphore->lock);
    *count = semaphore->count;
    return B_OK;
}
