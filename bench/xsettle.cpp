// Starts a program on an X server and reports, for its first window: the time from exec
// to the window being mapped, the time from exec to the last drawing before the screen
// settles, its resident and proportional set 1 s after the map, and its context
// switches and CPU time over 5 s without input. Drawing is seen as DAMAGE on the root
// window, so the program needs no help from us.
//
//   xsettle [--settle MS] [--idle S] [--nested] [--watch DISPLAY] -- PROGRAM [ARGS...]
//
// With --nested the program is a client of a nested compositor whose output window is
// on the X server already (weston's X11 backend): its first frame there stands for the
// map. --watch names the X server to watch where it is not the program's own DISPLAY:
// the server beneath a compositor, for a program started without DISPLAY or through the
// compositor's Xwayland.
//
// Prints one line: map_ms settle_ms rss_kb pss_kb ctxsw_per_s cpu_ms

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long ReadStatusKb(pid_t pid, const char* file, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    return -1;
}

// Sum over every thread of the process.
long ContextSwitches(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    long total = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream in(dir + "/" + e->d_name + "/status");
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                    line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                    total += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
            }
        }
        closedir(d);
    }
    return total;
}

double CpuMillis(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) // state .. cmajflt
        fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

} // namespace

int main(int argc, char** argv) {
    int settleMs = 700;
    int idleSeconds = 5;
    bool nested = false;
    const char* watch = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--settle") && i + 1 < argc)
            settleMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--idle") && i + 1 < argc)
            idleSeconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--nested"))
            nested = true;
        else if (!std::strcmp(argv[i], "--watch") && i + 1 < argc)
            watch = argv[++i];
        else if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            break;
    }
    if (i >= argc) {
        std::fprintf(stderr,
                     "usage: xsettle [--settle MS] [--idle S] [--nested] [--watch DISPLAY] -- "
                     "PROGRAM [ARGS...]\n");
        return 2;
    }

    Display* display = XOpenDisplay(watch);
    if (!display) {
        std::fprintf(stderr, "xsettle: cannot open the X display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "xsettle: the X server has no DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);
    // A compositor still drawing what the program before left (its window going) would
    // pass for this one's first frame: start once its output has been still a while.
    if (nested) {
        const Clock::time_point waitStart = Clock::now();
        Clock::time_point lastDamage = waitStart;
        while (MillisSince(lastDamage) < 300 && MillisSince(waitStart) < 5000) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == damageEvent + XDamageNotify)
                    lastDamage = Clock::now();
            }
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 20);
        }
    }

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[i], argv + i);
        std::perror("xsettle: exec");
        _exit(127);
    }

    double mapMs = -1, lastDamageMs = -1;
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && mapMs < 0)
                mapMs = MillisSince(start);
            else if (event.type == damageEvent + XDamageNotify && nested && mapMs < 0)
                mapMs = lastDamageMs = MillisSince(start);
            else if (event.type == damageEvent + XDamageNotify && mapMs >= 0)
                lastDamageMs = MillisSince(start);
        }
        const double sinceLast = MillisSince(start) - (lastDamageMs >= 0 ? lastDamageMs : 0);
        if (mapMs >= 0 && lastDamageMs >= 0 && sinceLast >= settleMs)
            break;
        if (MillisSince(start) > 20000) {
            std::fprintf(stderr, "xsettle: %s did not settle within 20 s\n", argv[i]);
            kill(pid, SIGKILL);
            return 1;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "xsettle: %s exited early\n", argv[i]);
            return 1;
        }
    }

    // Memory one second after the map.
    const double untilOneSecond = mapMs + 1000 - MillisSince(start);
    if (untilOneSecond > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(untilOneSecond));
    const long rss = ReadStatusKb(pid, "status", "VmRSS:");
    const long pss = ReadStatusKb(pid, "smaps_rollup", "Pss:");

    const long switchesBefore = ContextSwitches(pid);
    const double cpuBefore = CpuMillis(pid);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double switchesPerSecond =
        double(ContextSwitches(pid) - switchesBefore) / double(idleSeconds);
    const double idleCpu = CpuMillis(pid) - cpuBefore;

    kill(pid, SIGTERM);
    int status = 0;
    for (int tries = 0; tries < 100 && waitpid(pid, &status, WNOHANG) == 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::printf("%.1f %.1f %ld %ld %.2f %.1f\n", mapMs, lastDamageMs, rss, pss, switchesPerSecond,
                idleCpu);
    XCloseDisplay(display);
    return 0;
}
