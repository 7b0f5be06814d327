/*
 * Runs a display's loop on its own thread and lets other threads interrupt its sleep through an
 * eventfd. Wake adds to the counter, and Wait polls it beside the caller's descriptors and drains
 * it.
 */
#include "toolkit/display/DisplayServer.h"

#include "toolkit/display/Display.h"

#include "toolkit/kernel/SystemTime.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

DisplayServer::DisplayServer() : fWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DisplayServer::~DisplayServer() {
    Stop();
    if (fWakeFd >= 0)
        close(fWakeFd);
}

void DisplayServer::Start(std::function<void()> loop) {
    fThread = std::thread([this, loop = std::move(loop)] {
        // The loop may call OnThread before Start reaches its own assignment.
        fThreadKey = std::this_thread::get_id();
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        loop();
    });
    // Set here as well, so that it holds for the caller the moment Start returns.
    fThreadKey = fThread.get_id();
}

void DisplayServer::Stop() {
    if (!fThread.joinable())
        return;
    // Set before the wake-up, so that the woken loop finds it in StopWanted.
    fStopping = true;
    fQueue.Close();
    Wake();
    fThread.join();
}

void DisplayServer::Wake() {
    const uint64_t one = 1;
    // A full counter is awake already.
    while (write(fWakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool DisplayServer::Wait(std::vector<pollfd>& fds, bigtime_t deadline, bool* woken) {
    *woken = false;
    int timeout = -1;
    if (deadline) {
        const bigtime_t left = deadline - system_time();
        // Rounded up to whole milliseconds: 1500 microseconds wait 2 ms. Rounding down would make
        // the last fraction a zero timeout and the loop would spin until the deadline.
        timeout = left <= 0 ? 0 : int((left + 999) / 1000);
    }
    fds.push_back({fWakeFd, POLLIN, 0});
    const int ready = poll(fds.data(), fds.size(), timeout);
    const pollfd wake = fds.back();
    fds.pop_back();
    if (ready < 0) {
        if (errno != EINTR)
            return false;
        // A failed poll may leave old results in revents, which the caller would take for ready
        // descriptors.
        for (pollfd& fd : fds)
            fd.revents = 0;
        return true;
    }
    if (wake.revents & POLLIN) {
        uint64_t count = 0;
        // One read resets the counter to zero, however many wake-ups it gathered.
        while (read(fWakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
        *woken = true;
    }
    return true;
}

void DisplayServer::Fatal(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", Display::Identity().command.c_str(), what.c_str());
    std::fflush(stderr);
    _exit(1);
}
