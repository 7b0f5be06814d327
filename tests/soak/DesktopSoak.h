#pragma once

#include "tests/soak/DesktopLayout.h"
#include "tests/soak/ProcessSample.h"
#include "tests/soak/SoakAction.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

class DesktopTarget;

// A seeded storm of real input on a real desktop: the headless soak's actions, with
// the desktop's own on top (another window taking the focus, another client owning the
// clipboard with 0 B to 2 MiB, presses on the title bar, drags and the wheel). Every
// few hundred actions it pushes He and reads the name field back through the clipboard,
// then types into the field and reads that back; it samples the program's memory,
// descriptors and threads as it goes, and its idle processor time at the end.
class DesktopSoak {
public:
    // An action of the storm: a headless one, or one only a desktop has.
    struct Action {
        enum class Extra {
            None,
            FocusAway,        // another window has the focus for a ms
            OutsideClipboard, // another client owns a bytes, then Ctrl+V
            TitleBarPress,    // press and release at title bar x a with button b
            Drag,             // press at (a, b), move to (c, d), release
            Wheel,            // b clicks of the wheel (button a: 4 up, 5 down) at (c, d)
        };
        SoakAction soak;
        Extra extra = Extra::None;
        int a = 0, b = 0, c = 0, d = 0;

        std::string Describe() const;
    };

    struct Options {
        std::string display = "x11";
        uint64_t seed = 1;
        size_t actions = 1000;
        size_t checkEvery = 250;
        size_t sampleEvery = 100;
        int idleSeconds = 5;
        std::string program;  // the program to run
        std::string dir;      // logs and pictures, ending in '/'
        bool titleBar = true; // presses on the title bar in the mix
        bool trace = false;   // each action on stderr as it is done
        // Wraps the program ("heaptrack -o FILE"); the samples then follow its child.
        std::string wrapper;
        // Past this many seconds (0: never) everything the run started is ended, so that
        // a desktop that hangs (weston's kiosk shell can spin) fails the run.
        int timeLimitSeconds = 0;
        // Another client's clipboard texts are cut to this many bytes (the storm's own
        // mix goes to 2 MiB), to tell the memory the texts take from the rest.
        size_t maxClipboard = 2u << 20;
        // Added to the program's environment ("WAYLAND_DEBUG=1").
        std::vector<std::string> settings;
    };

    struct Sample {
        size_t actions = 0;
        double seconds = 0;
        ProcessSample process;
    };

    struct Result {
        bool ok = false;
        bool skipped = false;    // the desktop's programs are not installed
        bool serverGone = false; // the desktop's server ended under the program
        std::string error;
        size_t performed = 0;
        size_t checks = 0;
        // Checks that held only when done a second time, each with what the first found.
        std::vector<std::string> recovered;
        std::vector<Sample> samples;
        double idleCpuPercent = 0;
        double idleWakeupsPerSecond = 0;
        int exitStatus = -1;
        double seconds = 0;
        std::string replay; // the command line that replays a failure
        std::string ledTo;  // the actions up to it
    };

    // The storm's actions for a seed: the same seed and display give the same list.
    static std::vector<Action> Generate(uint64_t seed, size_t count, bool titleBar);

    static Result Run(const Options& options);

    // The samples as a table, one line each, and the idle figures.
    static std::string Report(const Result& result);

private:
    explicit DesktopSoak(const Options& options);
    ~DesktopSoak();
    bool Perform(const Action& action, std::string* error);
    bool Check(size_t performed, std::string* error);
    bool AnswerAlerts(std::string* error);
    bool ReadBack(const std::string& expected, std::string* got);
    void WaitUntilQuiet();
    void Glide(int x, int y, int steps);
    static void Pause(int ms);
    pid_t Pid();

    const Options& fOptions;
    std::unique_ptr<DesktopTarget> fTarget;
    DesktopLayout fLayout;
    int fTab = 0;
    int fPointerX = -20, fPointerY = -20;
    int fFailedInput = 0;
    pid_t fSampled = 0;
    int fKept = 0;
};
