#pragma once

#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"

#include <string>
#include <sys/types.h>
#include <vector>

// A weston compositor of the test's own, with its own runtime directory (mode 0700) and
// socket name, as a window in an X server of the test's (its X11 backend, so that
// xdotool's pointer and keys reach it), with the shell the test names: kiosk-shell, which
// centres a fixed-size window on the output and draws no title bars, or desktop-shell,
// which leaves title bars to the client. It runs in a process group of its own with the
// clients it starts, which goes when the object goes, and it dies with the test process.
class WestonCompositor {
public:
    WestonCompositor() = default;
    ~WestonCompositor();

    WestonCompositor(const WestonCompositor&) = delete;
    WestonCompositor& operator=(const WestonCompositor&) = delete;

    // Whether weston, its X11 backend and its screenshot client are installed.
    static bool Available();

    // Starts it on the X server `xDisplay` with one output of the given size in pixels
    // and `scale` device pixels to each (its X window is that many times larger), and
    // `shell` ("kiosk-shell.so", "desktop-shell.so"); false with *error set when it is not
    // up within a few seconds.
    bool Start(const std::string& xDisplay, int width, int height, int scale,
               const std::string& shell, const std::string& logPath, std::string* error);
    // Ends it with SIGTERM, or at once with SIGKILL as a crash would.
    void Stop();
    void Kill();

    // The settings a client needs to reach it ("NAME=value"; "DISPLAY" alone removes it).
    std::vector<std::string> ClientSettings() const;
    // A shell command run as a client of this compositor (wl-copy, wl-paste ...), away
    // from the X display weston itself is shown on.
    ShellCommand::Result RunClient(const std::string& command) const;
    const std::string& Socket() const { return fSocket; }

    // The whole output as the compositor shows it.
    bool Screenshot(RgbImage* image, std::string* error);

private:
    pid_t fPid = -1;
    pid_t fGroup = -1; // weston's process group, with the clients it started
    std::string fRuntimeDir;
    std::string fSocket;
    std::string fShotDir;
};
