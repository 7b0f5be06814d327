#pragma once

#include "toolkit/display/RequestQueue.h"
#include "toolkit/support/SupportDefs.h"

#include <poll.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// What every display's server thread does alike, whatever protocol it speaks: the
// thread itself, the queue of requests other threads post to it, the wake-up that
// brings a sleeping thread to a new request, the sleep in poll() over the protocol's
// descriptors until one is ready or a deadline comes, the end of the program when the
// connection is lost, and an orderly stop. A display runs its own loop on it (the
// protocol decides what to read and dispatch between two sleeps) and holds only its
// protocol.
class DisplayServer {
public:
    DisplayServer();
    // Stops the thread if it still runs.
    ~DisplayServer();

    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // False when the wake-up could not be made; nothing else works then.
    bool Valid() const { return fWakeFd >= 0; }

    // Starts the thread, which runs `loop` with SIGPIPE held back: a write to a peer that
    // has gone (the server, a clipboard reader) then fails with EPIPE instead of ending
    // the program before it could say why. The program's own handling of signals is left
    // as it is.
    void Start(std::function<void()> loop);
    // Refuses new requests, wakes the thread and waits for it to end; the loop ends once
    // StopWanted() says so. Requests already queued still run.
    void Stop();
    // Whether the loop should end: a stop was asked for and no request is left.
    bool StopWanted() const { return fStopping && fQueue.IsQuiet(); }

    // Queues a request for the thread; false (and dropped) once stopping.
    bool Post(RequestQueue::Request request) { return fQueue.Post(std::move(request)); }
    // Runs the requests queued so far; the loop calls it.
    size_t RunPending() { return fQueue.RunPending(); }
    RequestQueue& Queue() { return fQueue; }
    bool OnThread() const { return std::this_thread::get_id() == fThreadKey.load(); }

    // Sleeps until one of `fds` or the wake-up is ready, or until `deadline` (system_time;
    // 0 for none) has come. `fds` keeps its order; the wake-up is polled after them and
    // drained. Returns false when poll() itself failed (other than by a signal), with
    // errno set; *woken tells whether a request brought it back.
    bool Wait(std::vector<pollfd>& fds, bigtime_t deadline, bool* woken);

    // The end of a display whose connection is lost: one line on stderr, the program's
    // command (Display::Identity), ": " and `what`, then status 1. It _exits: the other threads may
    // hold any lock and every window still runs, so nothing can be shut down in order from here,
    // and exit would run static destructors under live window threads.
    [[noreturn]] static void Fatal(const std::string& what);

private:
    void Wake();

    int fWakeFd = -1;
    RequestQueue fQueue{[this] { Wake(); }};
    std::thread fThread;
    std::atomic<std::thread::id> fThreadKey{};
    std::atomic<bool> fStopping{false};
};
