// atomarium-desktop-soak: a seeded storm of real input into the real program on real
// desktops, each on servers of its own. See DesktopSoak.h for what it does and checks.

#include "tests/soak/DesktopSoak.h"
#include "tests/soak/DesktopTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: atomarium-desktop-soak [--display NAME|all] [--seed N] [--actions N]\n"
                 "         [--check-every N] [--sample-every N] [--idle-seconds N] [--dir DIR]\n"
                 "         [--wrap 'COMMAND ARGS'] [--setting NAME=VALUE]\n"
                 "         [--max-clipboard BYTES]\n"
                 "         [--no-title-bar] [--trace]\n"
                 "Desktops: x11, openbox, weston-desktop, weston-kiosk, sway, kwin.\n"
                 "A failing run prints the command line that replays it.\n");
}

} // namespace

// Returns 0 when each desktop held or was skipped, 1 when at least one failed, and 2 for bad
// arguments or when no temporary directory could be made.
int main(int argc, char** argv) {
    DesktopSoak::Options options;
    options.program = ATOMARIUM_PATH;
    // The default seed differs from one second to the next. It is set once, so all desktops of a
    // run share it, and both result lines print it.
    options.seed = uint64_t(std::time(nullptr));
    std::string display = "all";
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Keeps ++i inside argv: a trailing "--seed" without its number matches no branch and ends
        // in the usage text.
        const bool hasValue = i + 1 < argc;
        // Moves i on to the value as it reads it, so each branch may call it only once. Text that
        // does not start with a number reads as 0.
        auto number = [&] { return std::strtoull(argv[++i], nullptr, 10); };
        if (arg == "--display" && hasValue)
            display = argv[++i];
        else if (arg == "--seed" && hasValue)
            options.seed = number();
        else if (arg == "--actions" && hasValue)
            options.actions = number();
        else if (arg == "--check-every" && hasValue)
            options.checkEvery = std::max<size_t>(1, number());
        else if (arg == "--sample-every" && hasValue)
            options.sampleEvery = std::max<size_t>(1, number());
        else if (arg == "--idle-seconds" && hasValue)
            options.idleSeconds = int(number());
        else if (arg == "--dir" && hasValue)
            dir = argv[++i];
        else if (arg == "--wrap" && hasValue)
            options.wrapper = argv[++i];
        else if (arg == "--max-clipboard" && hasValue)
            options.maxClipboard = number();
        else if (arg == "--setting" && hasValue)
            options.settings.push_back(argv[++i]);
        else if (arg == "--no-title-bar")
            options.titleBar = false;
        else if (arg == "--trace")
            options.trace = true;
        else {
            Usage();
            return 2;
        }
    }
    if (dir.empty()) {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/atomarium-desktop-soak-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        dir = pattern;
    }
    // Makes the last path component only, so the parents of a --dir must exist. A directory that
    // is already there, such as the one from mkdtemp, is simply used.
    mkdir(dir.c_str(), 0755);
    const std::vector<std::string> displays =
        display == "all" ? DesktopTarget::Names() : std::vector<std::string>{display};
    int status = 0;
    for (const std::string& name : displays) {
        options.display = name;
        // The trailing slash matters because file names are appended directly: "/tmp/s" and "x11"
        // give "/tmp/s/x11/", then "/tmp/s/x11/samples.txt".
        options.dir = dir + "/" + name + "/";
        mkdir(options.dir.c_str(), 0755);
        const DesktopSoak::Result result = DesktopSoak::Run(options);
        // A skipped desktop leaves the status alone and gets no samples.txt, so a machine that
        // lacks one desktop's tools can still pass.
        if (result.skipped) {
            std::printf("desktop soak on %s: skipped, %s\n", name.c_str(), result.error.c_str());
            continue;
        }
        const std::string report = DesktopSoak::Report(result);
        std::ofstream(options.dir + "samples.txt") << report;
        if (result.ok) {
            std::printf("desktop soak on %s: seed %llu, %zu actions held\n%s", name.c_str(),
                        static_cast<unsigned long long>(options.seed), result.performed,
                        report.c_str());
        } else {
            // Later desktops still run, and a pass among them does not set this back to 0.
            status = 1;
            std::printf("desktop soak on %s: seed %llu FAILED after %zu actions: %s\n"
                        "replay: %s\nthe actions that led to it:\n%s%s",
                        name.c_str(), static_cast<unsigned long long>(options.seed),
                        result.performed, result.error.c_str(), result.replay.c_str(),
                        result.ledTo.c_str(), report.c_str());
        }
        // Into a pipe or file stdout is buffered in blocks; flushing here shows each desktop's
        // result before the next long run and keeps it if that run crashes.
        std::fflush(stdout);
    }
    std::printf("logs and pictures in %s\n", dir.c_str());
    return status;
}
