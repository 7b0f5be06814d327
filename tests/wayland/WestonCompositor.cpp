#include "tests/wayland/WestonCompositor.h"

#include "tests/e2e/AppProcess.h"
#include "tests/e2e/ScratchDirectory.h"

#include <X11/Xlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

const char* const kWeston = "/usr/bin/weston";
const char* const kScreenshooter = "/usr/bin/weston-screenshooter";
const char* const kX11Backend = "/usr/lib/x86_64-linux-gnu/libweston-10/x11-backend.so";

// Runs a program to its end with the given arguments, environment and directory, its
// output to `logFd`; the exit status, or -1.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
            const std::string& directory, int logFd) {
    std::vector<std::string> environment = AppProcess::Environment(settings);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, ended with it, for the clients weston starts itself (its
        // shell's helper, its keyboard).
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(126);
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(126);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid > 0)
        setpgid(pid, pid);
    return pid;
}

// The compositor's output window once the X server shows it, else 0. Its socket appears
// before the X server has necessarily mapped that window, and pointer moves made before
// then never reach the compositor.
Window ViewableOutputWindow(Display* x) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return 0;
    Window viewable = 0;
    for (unsigned int i = 0; i < count && !viewable; i++) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable)
            viewable = children[i];
    }
    if (children)
        XFree(children);
    return viewable;
}

} // namespace

WestonCompositor::~WestonCompositor() {
    Stop();
}

bool WestonCompositor::Available() {
    return access(kWeston, X_OK) == 0 && access(kScreenshooter, X_OK) == 0 &&
           access(kX11Backend, R_OK) == 0;
}

bool WestonCompositor::Start(const std::string& xDisplay, int width, int height, int scale,
                             const std::string& shell, const std::string& logPath,
                             std::string* error) {
    fRuntimeDir = ScratchDirectory::Make("atomarium-wl", ScratchDirectory::ShortBase());
    if (fRuntimeDir.empty()) {
        *error = std::string("mkdtemp failed: ") + std::strerror(errno);
        return false;
    }
    fRuntimeDir.pop_back();
    chmod(fRuntimeDir.c_str(), 0700);
    fShotDir = fRuntimeDir + "/shots";
    mkdir(fShotDir.c_str(), 0700);
    fSocket = "wayland-test-" + std::to_string(getpid());
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        *error = "cannot open " + logPath;
        return false;
    }
    fGroup = fPid = Spawn(
        {kWeston, "--backend=x11-backend.so", "--use-pixman", "--shell=" + shell, "--no-config",
         "--idle-time=0", "--debug", "--socket=" + fSocket, "--width=" + std::to_string(width),
         "--height=" + std::to_string(height), "--scale=" + std::to_string(scale)},
        // Nothing of the user's session: without a bus address of its own, a client
        // weston starts (its shell's helper) would have a session bus launched for
        // the X display, one that outlives the test.
        {"DISPLAY=" + xDisplay, "XDG_RUNTIME_DIR=" + fRuntimeDir, "HOME=" + fRuntimeDir,
         "XDG_CONFIG_HOME=" + fRuntimeDir, "DBUS_SESSION_BUS_ADDRESS=disabled:", "SESSION_MANAGER",
         "WAYLAND_DISPLAY", "WAYLAND_SOCKET"},
        "", log);
    close(log);
    if (fPid < 0) {
        *error = "fork failed";
        return false;
    }
    // Ready once the compositor listens and the X server shows its output window.
    Display* x = XOpenDisplay(xDisplay.c_str());
    if (!x) {
        *error = "cannot open the X display " + xDisplay;
        return false;
    }
    const std::string socketPath = fRuntimeDir + "/" + fSocket;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Window output = access(socketPath.c_str(), F_OK) == 0 ? ViewableOutputWindow(x) : 0) {
            // The keyboard focus is the window's for good: with no window manager the X
            // focus would follow the pointer, and the compositor would take its clients'
            // focus away whenever a test moves the pointer off its window.
            XSetInputFocus(x, output, RevertToParent, CurrentTime);
            XSync(x, False);
            XCloseDisplay(x);
            return true;
        }
        int status = 0;
        if (waitpid(fPid, &status, WNOHANG) == fPid) {
            fPid = -1;
            XCloseDisplay(x);
            *error = "weston ended at start-up (see " + logPath + ")";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(x);
    *error = "weston's socket or output window did not appear (see " + logPath + ")";
    return false;
}

void WestonCompositor::Stop() {
    if (fPid > 0) {
        kill(fPid, SIGTERM);
        int status = 0;
        waitpid(fPid, &status, 0);
        fPid = -1;
    }
    // The clients it started, which might outlive it by a moment.
    if (fGroup > 0)
        kill(-fGroup, SIGKILL);
    fGroup = -1;
    if (!fRuntimeDir.empty()) {
        ScratchDirectory::Remove(fRuntimeDir);
        fRuntimeDir.clear();
    }
}

void WestonCompositor::Kill() {
    if (fPid <= 0)
        return;
    kill(fPid, SIGKILL);
    int status = 0;
    waitpid(fPid, &status, 0);
    fPid = -1;
}

std::vector<std::string> WestonCompositor::ClientSettings() const {
    return {"WAYLAND_DISPLAY=" + fSocket, "XDG_RUNTIME_DIR=" + fRuntimeDir, "DISPLAY",
            "WAYLAND_SOCKET"};
}

ShellCommand::Result WestonCompositor::RunClient(const std::string& command) const {
    return ShellCommand::RunWith(ClientSettings(), command);
}

bool WestonCompositor::Screenshot(RgbImage* image, std::string* error) {
    // The client writes a file named after the time into its working directory.
    for (const auto& entry : std::filesystem::directory_iterator(fShotDir))
        std::filesystem::remove(entry.path());
    const std::string logPath = fShotDir + ".log";
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = Spawn({kScreenshooter}, ClientSettings(), fShotDir, log);
    close(log);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        *error = "weston-screenshooter failed (see " + logPath + ")";
        return false;
    }
    for (const auto& entry : std::filesystem::directory_iterator(fShotDir))
        return RgbImage::ReadPng(entry.path().string(), image, error);
    *error = "weston-screenshooter wrote no picture";
    return false;
}
