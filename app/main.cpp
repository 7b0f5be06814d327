#include "app/Application1.h"
#include "toolkit/display/Display.h"
#include "toolkit/render/FontMetrics.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace {

constexpr const char* kUsage = "Usage: atomarium [OPTION]\n"
                               "An interactive periodic table of the elements.\n"
                               "\n"
                               "  --help     show this help and exit\n"
                               "  --version  show the version and exit\n";

enum class Request { kRun, kHelp, kVersion, kBad };

// What the command line asks for. Every argument is looked at before any is acted on, so
// that a mistake anywhere on the line is reported rather than hidden by --help.
Request ReadCommandLine(int argc, char** argv) {
    Request request = Request::kRun;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            request = Request::kHelp;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            if (request != Request::kHelp)
                request = Request::kVersion;
        } else {
            std::fprintf(stderr, "atomarium: %s '%s'\n",
                         argv[i][0] == '-' ? "unknown option" : "unexpected argument", argv[i]);
            std::fputs(kUsage, stderr);
            return Request::kBad;
        }
    }
    return request;
}

} // namespace

int main(int argc, char** argv) {
    // The command line is answered before anything else: --help and --version need no
    // display, no fonts and no window.
    switch (ReadCommandLine(argc, argv)) {
    case Request::kHelp:
        std::fputs(kUsage, stdout);
        return 0;
    case Request::kVersion:
        std::puts("atomarium " ATOMARIUM_VERSION);
        return 0;
    case Request::kBad:
        return 2;
    case Request::kRun:
        break;
    }
    // Blocks this large are mapped and unmapped on their own from the start. Left to
    // itself the allocator raises the bound after the first such block is freed, and the
    // next ones (the decoded window icon, say) then stay resident in an arena once freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Before the first thread: the fonts' loading is one.
    Display::PrepareEnvironment();
    // The fonts load while the display opens and the windows are built.
    FontMetrics::StartLoading();
    Display::SetIdentity({"Atomarium", "atomarium", "vnd.kelvor.Atomarium"});
    if (Display::Current() == nullptr) {
        std::fprintf(stderr, "atomarium: %s\n", Display::OpenError().c_str());
        return 1;
    }
    new Application1();
    be_app->Run();
    delete be_app;
    return 0;
}
