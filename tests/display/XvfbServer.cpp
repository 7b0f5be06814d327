#include "tests/display/XvfbServer.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

XvfbServer::~XvfbServer() {
    Stop();
}

bool XvfbServer::Available() {
    return access("/usr/bin/Xvfb", X_OK) == 0;
}

bool XvfbServer::Start(int width, int height, std::string* error, int depth,
                       const std::vector<std::string>& extra) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "pipe failed";
        return false;
    }
    pid_t parent = getpid();
    std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // Made before the fork: the child only makes calls that are safe there. The server
    // writes its display number to descriptor 3, and has none of the test's others (a
    // test runner's pipe among them, which it would otherwise hold open).
    // It listens on the abstract socket alone, which goes with the server however it
    // ends: a server that was killed leaves no socket file in /tmp/.X11-unix.
    std::vector<const char*> argv = {"Xvfb", "-displayfd",   "3",        "-screen",
                                     "0",    screen.c_str(), "-noreset", "-nolisten",
                                     "tcp",  "-nolisten",    "unix",     "-ac"};
    for (const std::string& argument : extra)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        *error = "fork failed";
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // A group of its own, so that a signal to the test's group (Ctrl-C, a timeout's
        // kill) leaves the server to shut down cleanly: if the test dies, the server goes
        // with it, through its parent-death signal, rather than lingering.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (fds[1] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(fds[1], 3);
        close_range(4, ~0U, CLOSE_RANGE_CLOEXEC);
        execv("/usr/bin/Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    setpgid(pid, pid);
    fPid = pid;

    // The server writes its display number once it accepts connections.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, size_t(n));
            if (number.find('\n') != std::string::npos)
                break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        *error = "Xvfb did not start";
        Stop();
        return false;
    }
    fName = ":" + number;
    return true;
}

void XvfbServer::Stop() {
    if (fPid <= 0)
        return;
    kill(-fPid, SIGTERM);
    kill(fPid, SIGTERM);
    int status = 0;
    waitpid(fPid, &status, 0);
    fPid = -1;
}

bool XvfbServer::SendDeleteWindow(unsigned long window) const {
    Display* x = XOpenDisplay(fName.c_str());
    if (!x)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &e);
    XFlush(x);
    XCloseDisplay(x);
    // True means the request was sent, not that the window has closed.
    return true;
}
