// weston's kiosk shell and a toplevel with a parent, driven request by request by a client
// of the tests' own (toplevel-script-client): what the program asks of the shell when its
// alert comes and goes, which the shell must survive, and the sequence libdecor's frame
// gives that weston 10 does not survive.

#include "tests/display/XvfbServer.h"
#include "tests/e2e/AppProcess.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/wayland/WestonCompositor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The X screen's room right of and below weston's window, where the pointer waits.
constexpr int kMargin = 64;
constexpr int kWidth = 1024, kHeight = 768;

// The client on pipes: a command a line in, an answer a line out.
class ScriptClient {
public:
    ~ScriptClient() { End(); }

    bool Start(const std::vector<std::string>& settings, std::string* error) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            *error = "pipe failed";
            return false;
        }
        std::vector<std::string> environment = AppProcess::Environment(settings);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const pid_t parent = getpid();
        fPid = fork();
        if (fPid == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(126);
            dup2(in[0], 0);
            dup2(out[1], 1);
            char* argv[] = {const_cast<char*>(TOPLEVEL_SCRIPT_CLIENT_PATH), nullptr};
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        fIn = in[1];
        fOut = out[0];
        if (fPid < 0)
            *error = "fork failed";
        return fPid > 0;
    }

    // Sends a command and reads its answer; "(no answer)" when the client says nothing
    // within the time it gives the compositor, "(ended)" when it has gone.
    std::string Ask(const std::string& command) {
        const std::string line = command + "\n";
        if (write(fIn, line.data(), line.size()) != ssize_t(line.size()))
            return "(ended)";
        std::string answer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p = {fOut, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fOut, &c, 1) != 1)
                return "(ended)";
            if (c == '\n')
                return answer;
            answer += c;
        }
        return "(no answer)";
    }

    void End() {
        if (fIn >= 0)
            close(fIn);
        if (fOut >= 0)
            close(fOut);
        fIn = fOut = -1;
        if (fPid > 0) {
            kill(-fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        fPid = -1;
    }

private:
    pid_t fPid = -1;
    int fIn = -1, fOut = -1;
};

// A step of a case: a command for the client, or a click on weston's output ("click X Y").
struct Case {
    const char* name;
    // Whether this is the sequence the program itself now makes, which the shell must
    // survive; the others show a fault of weston's.
    bool programs;
    std::vector<std::string> steps;
};

// gtest names a case by its name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The child stands centred on the output (kiosk-shell centres a window with a parent):
// its content at 357,322 without a frame, below a title bar at 357,310 and inside a
// shadow from 333,286 with one. A click at 500,380 lands on the child's own surface
// without a frame, on the shadow (a subsurface, over the whole child) with one; 20,20 is
// the parent's, which the shell then raises over the child.
const Case kCases[] = {
    {"TheProgramsAlertWithoutAFrameComesGoesAndComesAgain",
     true,
     {"parent", "child", "focus child", "click 500 380", "click 20 20", "focus parent",
      "step toplevel,xdg_surface,surface", "repaint", "child", "focus child", "click 20 20",
      "focus parent", "step toplevel,xdg_surface,surface", "repaint"}},
    {"LibdecorsFrameClickedThenTakenDownAsLibdecorDoes",
     false,
     {"parent", "child frame", "focus child", "click 500 380", "click 20 20", "focus parent",
      "step toplevel,xdg_surface,subsurfaces,surface", "repaint"}},
    {"LibdecorsFrameClickedThenTakenDownSubsurfacesFirst",
     false,
     {"parent", "child frame", "focus child", "click 500 380", "click 20 20", "focus parent",
      "step subsurfaces,toplevel,xdg_surface,surface", "repaint"}},
    {"LibdecorsFrameClickedThenHiddenUnparentedAndTakenDownAfterARoundtrip",
     false,
     {"parent", "child frame", "focus child", "click 500 380", "click 20 20", "focus parent",
      "step hideparts,unparent,unmap,roundtrip,subsurfaces,toplevel,xdg_surface,surface",
      "repaint"}},
};

class KioskChildToplevelTest : public ::testing::TestWithParam<Case> {
protected:
    XvfbServer fX;
    WestonCompositor fWeston;
    std::string fDir;

    void SetUp() override {
        if (!WestonCompositor::Available())
            GTEST_SKIP() << "weston is not installed (scripts/setup installs it)";
        if (!XvfbServer::Available() || !ShellCommand::Have("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs them)";
        char pattern[] = "/tmp/atomarium-kiosk-child-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fDir = std::string(pattern) + "/";
        std::string error;
        ASSERT_TRUE(fX.Start(kWidth + kMargin, kHeight + kMargin, &error)) << error;
        // weston follows the X pointer by differences from where it entered its window.
        ASSERT_EQ(Xdotool("mousemove " + std::to_string(kWidth + kMargin / 2) + " " +
                          std::to_string(kHeight + kMargin / 2)),
                  0);
        ASSERT_TRUE(fWeston.Start(fX.Name(), kWidth, kHeight, 1, "kiosk-shell.so",
                                  fDir + "weston.log", &error))
            << error;
    }

    void TearDown() override {
        fWeston.Kill(); // a weston that loops would not answer SIGTERM
        fWeston.Stop();
        fX.Stop();
        if (!HasFailure() && !fDir.empty())
            ShellCommand::Run("rm -rf " + ShellCommand::Quote(fDir));
    }

    int Xdotool(const std::string& arguments) const {
        return ShellCommand::Run("DISPLAY=" + fX.Name() + " xdotool " + arguments).status;
    }

    static std::string WestonVersion() {
        std::string version = ShellCommand::Run("/usr/bin/weston --version 2>&1").output;
        while (!version.empty() && (version.back() == '\n' || version.back() == ' '))
            version.pop_back();
        return version;
    }
};

TEST_P(KioskChildToplevelTest, TheShellSurvives) {
    const Case& c = GetParam();
    ScriptClient client;
    std::string error;
    ASSERT_TRUE(client.Start(fWeston.ClientSettings(), &error)) << error;
    std::string failedAt, answer;
    for (const std::string& step : c.steps) {
        if (step.rfind("click ", 0) == 0) {
            ASSERT_EQ(Xdotool("mousemove " + step.substr(6) + " click 1"), 0);
            continue;
        }
        answer = client.Ask(step);
        if (answer.rfind("error", 0) == 0)
            FAIL() << step << ": " << answer;
        if (answer != "ok") {
            failedAt = step;
            break;
        }
    }
    if (failedAt.empty())
        answer = client.Ask("sync");
    if (answer == "ok")
        return;
    const std::string said = failedAt.empty() ? "at the end" : "after \"" + failedAt + "\"";
    const std::string version = WestonVersion();
    // weston 10's kiosk shell fails once a click has landed on a subsurface of a toplevel
    // with a parent and that toplevel goes, however it is taken down: its fault, shown
    // here, and one the program keeps clear of.
    if (!c.programs && version.rfind("weston 10.", 0) == 0)
        GTEST_SKIP() << version << "'s kiosk shell fails (" << answer << " " << said
                     << "): a fault of weston's, which a click on a child toplevel's "
                        "subsurface sets off; the program gives such a child no subsurfaces";
    FAIL() << version << "'s kiosk shell failed: " << answer << " " << said << " (see " << fDir
           << "weston.log)";
}

INSTANTIATE_TEST_SUITE_P(Sequences, KioskChildToplevelTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
