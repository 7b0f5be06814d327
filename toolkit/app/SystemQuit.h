#pragma once

#include <functional>

// The system asking the program to quit: SIGTERM, SIGINT or SIGHUP while the
// application runs, or the session ending (a display reports it). Such a quit always
// ends the program: whatever would hold it up waiting for the user (an alert) is told
// to give way first, then the application gets B_QUIT_REQUESTED and quits as it would
// from its window's close.
//
// The signals are handled in one place for the whole program: while BApplication::Run
// loops, a handler on whichever thread the signal lands on only writes its number into
// a pipe, and a watcher thread turns it into a Request(). A signal that was ignored
// when Run began (as nohup leaves SIGHUP) stays ignored.
class SystemQuit {
public:
    // Something that would keep the quit waiting, such as an alert a thread waits on;
    // `giveWay` must not block and may run on any thread (it posts a message).
    using GiveWay = std::function<void()>;

    // Registers `giveWay` until RemoveHold; when a system quit is already under way it
    // runs at once as well. Returns the hold's id.
    static int AddHold(GiveWay giveWay);
    static void RemoveHold(int id);

    // Asks for the quit; safe from any thread, never blocks on a looper.
    static void Request();
    // Whether a request came since the application's loop began.
    static bool InProgress();

    // Kept by BApplication::Run for as long as its loop runs: watches the signals and
    // restores their former handling when it goes.
    class Watch {
    public:
        Watch();
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        bool fWatching = false;
    };
};
