#include "toolkit/app/SystemQuit.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessenger.h"
#include "toolkit/app/LooperRegistry.h"
#include "toolkit/support/InterfaceDefs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
// Written into the pipe to end the watcher; signal numbers are never 0.
constexpr unsigned char kStopWatching = 0;

struct Holds {
    std::mutex lock;
    std::map<int, SystemQuit::GiveWay> giveWays;
    int nextId = 1;
};

Holds& TheHolds() {
    static Holds* holds = new Holds;
    return *holds;
}

std::atomic<bool> gInProgress{false};
// The pipe's write end, for the signal handler; -1 while nothing watches.
std::atomic<int> gSignalPipe{-1};

void OnSignal(int sig) {
    const int saved = errno;
    const int fd = gSignalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(sig);
        // A full pipe already holds a request; losing this one changes nothing.
        ssize_t written = write(fd, &byte, 1);
        (void)written;
    }
    errno = saved;
}

// What the watch replaced, and its thread; touched only by the thread that runs
// BApplication::Run.
struct WatchState {
    struct sigaction previous[kSignalCount];
    bool installed[kSignalCount] = {};
    int readEnd = -1;
    int writeEnd = -1;
    std::thread watcher;
};

// Never destroyed: exit() may come from another thread (a display that lost its
// server) while the watcher still runs, and must not meet a joinable thread.
WatchState& TheWatch() {
    static WatchState* watch = new WatchState;
    return *watch;
}

void WatchPipe(int readEnd) {
    for (;;) {
        pollfd fd{readEnd, POLLIN, 0};
        if (poll(&fd, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        unsigned char bytes[16];
        const ssize_t count = read(readEnd, bytes, sizeof bytes);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        if (count == 0)
            return;
        bool request = false;
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes[i] == kStopWatching)
                return;
            request = true;
        }
        if (request)
            SystemQuit::Request();
    }
}

} // namespace

int SystemQuit::AddHold(GiveWay giveWay) {
    Holds& holds = TheHolds();
    int id;
    {
        std::lock_guard lock(holds.lock);
        id = holds.nextId++;
        holds.giveWays[id] = giveWay;
    }
    // A request that came first would otherwise miss this hold.
    if (gInProgress.load())
        giveWay();
    return id;
}

void SystemQuit::RemoveHold(int id) {
    Holds& holds = TheHolds();
    std::lock_guard lock(holds.lock);
    holds.giveWays.erase(id);
}

void SystemQuit::Request() {
    gInProgress = true;
    std::vector<GiveWay> giveWays;
    {
        Holds& holds = TheHolds();
        std::lock_guard lock(holds.lock);
        for (const auto& [id, giveWay] : holds.giveWays)
            giveWays.push_back(giveWay);
    }
    // The holds are told before the application hears of the quit, so that a thread
    // waiting for an alert's answer is back in its loop to take the request.
    for (const GiveWay& giveWay : giveWays)
        giveWay();
    if (std::shared_ptr<LooperPort> application = LooperRegistry::Instance().Application())
        BMessenger(std::move(application), 0).SendMessage(B_QUIT_REQUESTED);
}

bool SystemQuit::InProgress() {
    return gInProgress.load();
}

SystemQuit::Watch::Watch() {
    gInProgress = false;
    WatchState& w = TheWatch();
    if (w.watcher.joinable())
        return; // a watch is already in place (a nested Run)
    // The pipe stays open for the rest of the program: a handler that is still running
    // on another thread as the watch ends must never write into a closed descriptor.
    if (w.readEnd < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        w.readEnd = ends[0];
        w.writeEnd = ends[1];
        gSignalPipe = w.writeEnd;
    }
    // Whatever a late signal of an earlier run left behind is not for this one.
    unsigned char stale[64];
    while (read(w.readEnd, stale, sizeof stale) > 0) {
    }
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls of the other threads resume where they can.
        action.sa_flags = SA_RESTART;
        w.installed[i] = false;
        if (sigaction(kSignals[i], nullptr, &w.previous[i]) != 0)
            continue;
        if (!(w.previous[i].sa_flags & SA_SIGINFO) && w.previous[i].sa_handler == SIG_IGN)
            continue;
        w.installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
    w.watcher = std::thread(WatchPipe, w.readEnd);
    fWatching = true;
}

SystemQuit::Watch::~Watch() {
    if (fWatching) {
        WatchState& w = TheWatch();
        for (int i = 0; i < kSignalCount; ++i) {
            if (w.installed[i])
                sigaction(kSignals[i], &w.previous[i], nullptr);
            w.installed[i] = false;
        }
        const unsigned char stop = kStopWatching;
        while (write(w.writeEnd, &stop, 1) < 0 && errno == EINTR) {
        }
        w.watcher.join();
    }
    gInProgress = false;
}
