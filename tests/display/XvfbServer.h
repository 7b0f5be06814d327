#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// An Xvfb server of the test's own: it picks a free display number itself (-displayfd),
// runs in a process group of its own, is stopped when the object goes, and is stopped
// with the test process if that ends first, however it ends.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Available();

    // Starts the server with one screen of the given size and depth; false with
    // *error set when it does not come up within a few seconds.
    // `extra` goes on the server's command line ("-extension", "MIT-SHM" turns one off).
    bool Start(int width, int height, std::string* error, int depth = 24,
               const std::vector<std::string>& extra = {});
    void Stop();

    // Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW);
    // false when the server cannot be reached.
    bool SendDeleteWindow(unsigned long window) const;

    // ":N", for DISPLAY.
    const std::string& Name() const { return fName; }
    pid_t Pid() const { return fPid; }

private:
    pid_t fPid = -1;
    std::string fName;
};
