#include "tests/soak/WestonDesktopTarget.h"

#include "tests/e2e/ShellCommand.h"
#include "tests/e2e/ShotTool.h"
#include "tests/soak/ProcessSample.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

// The X screen's room right of and below weston's window, where the pointer waits at
// the start: weston follows the X pointer by differences from where it entered its
// window.
constexpr int kMargin = 64;

} // namespace

std::string WestonDesktopTarget::Missing() const {
    if (!WestonCompositor::Available())
        return "weston";
    if (!XvfbServer::Available() || !ShellCommand::Have("xdotool"))
        return "Xvfb and xdotool";
    if (!ShellCommand::Have("wl-copy") || !ShellCommand::Have("wl-paste") ||
        !ShellCommand::Have("weston-flower"))
        return "wl-clipboard and weston's demo clients";
    return "";
}

bool WestonDesktopTarget::StartServers(const std::string& dir, std::vector<std::string>* settings,
                                       std::string* error) {
    fDir = dir;
    const int width = ShotTool::kScreenWidth, height = ShotTool::kScreenHeight;
    if (!fX.Start(width + kMargin, height + kMargin, error))
        return false;
    fXDisplay = fX.Name();
    Xdotool("mousemove " + std::to_string(width + kMargin / 2) + " " +
            std::to_string(height + kMargin / 2));
    if (!fWeston.Start(fX.Name(), width, height, 1, fShell, dir + "weston.log", error))
        return false;
    fWestonPid = ProcessSample::FindChild(getpid(), "weston");
    *settings = fWeston.ClientSettings();
    settings->insert(settings->end(), {"XCURSOR_SIZE=24", "XCURSOR_THEME"});
    return true;
}

std::string WestonDesktopTarget::ServerProblem() const {
    if (fWestonPid > 0 && !ProcessSample::Alive(fWestonPid))
        return ", weston has gone";
    return fUnanswered ? ", weston does not answer" : "";
}

void WestonDesktopTarget::Stop() {
    fApp.Kill();
    // weston 10's kiosk shell can loop for ever on a client's end (a child toplevel's
    // views, see the soak's notes), and would not answer the fixture's SIGTERM.
    if (fWestonPid > 0 && ProcessSample::Alive(fWestonPid)) {
        kill(fWestonPid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (ProcessSample::Alive(fWestonPid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ProcessSample::Alive(fWestonPid))
            fWeston.Kill();
    }
    fWestonPid = 0;
    fWeston.Stop();
    fX.Stop();
}

ShellCommand::Result WestonDesktopTarget::Client(const std::string& command) const {
    return fWeston.RunClient(command);
}

bool WestonDesktopTarget::Screenshot(RgbImage* image, std::string* error) {
    // A weston that spins (its kiosk shell can, see Stop) never answers its screenshot
    // client, which the fixture waits for: the client is ended after a while instead.
    std::future<bool> shot = std::async(
        std::launch::async, [this, image, error] { return fWeston.Screenshot(image, error); });
    if (shot.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        fUnanswered = true;
        while (shot.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout)
            if (const pid_t client = ProcessSample::FindChild(getpid(), "weston-screenshooter"))
                kill(client, SIGKILL);
        shot.get();
        *error = "weston did not answer a screenshot within 10 s";
        return false;
    }
    return shot.get();
}

bool WestonDesktopTarget::OfferClipboard(const std::string& text, std::string* error) {
    const std::string file = fDir + "offer.txt";
    std::ofstream(file, std::ios::binary) << text;
    // wl-copy stays behind to serve the text until another client takes the clipboard.
    if (Client("timeout 10 wl-copy --type text/plain < " + ShellCommand::Quote(file) +
               " >/dev/null 2>&1")
            .status != 0) {
        *error = "wl-copy failed";
        return false;
    }
    return true;
}

std::optional<std::string> WestonDesktopTarget::ReadClipboard() {
    const ShellCommand::Result pasted = Client("timeout 5 wl-paste --no-newline 2>/dev/null");
    if (pasted.status != 0)
        return std::nullopt;
    return pasted.output;
}

bool WestonDesktopTarget::FocusAway(int ms, std::string* error) {
    AppProcess other;
    std::vector<std::string> settings = fWeston.ClientSettings();
    if (!other.Start("/usr/bin/weston-flower", settings, fDir + "flower.log", error))
        return false;
    // The other client shows and takes the focus in its own time; it is given a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + ms));
    other.Kill();
    return true;
}

bool WestonDesktopTarget::FocusProgram() {
    // A click on the window is how a user gives it the focus here.
    return true;
}
