#pragma once

#include "tests/display/XvfbServer.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/soak/DesktopTarget.h"
#include "tests/wayland/WestonCompositor.h"

// The program on a weston of its own (desktop or kiosk shell), in a window of an Xvfb
// server of its own through which xdotool's pointer and keys reach weston.
class WestonDesktopTarget : public DesktopTarget {
public:
    explicit WestonDesktopTarget(std::string shell) : fShell(std::move(shell)) {}
    ~WestonDesktopTarget() override { Stop(); }

    std::string Missing() const override;
    void Stop() override;
    bool Screenshot(RgbImage* image, std::string* error) override;
    bool OfferClipboard(const std::string& text, std::string* error) override;
    std::optional<std::string> ReadClipboard() override;
    bool FocusAway(int ms, std::string* error) override;
    bool FocusProgram() override;
    bool HasTitleBar() const override { return fShell == "desktop-shell.so"; }
    // xdotool types a character beyond the layout by remapping a key code of the X
    // server's, which weston's X11 backend does not pass on.
    bool TypesBeyondTheLayout() const override { return false; }
    std::string ServerProblem() const override;

    // A command run as a client of this weston.
    ShellCommand::Result Client(const std::string& command) const;

protected:
    bool StartServers(const std::string& dir, std::vector<std::string>* settings,
                      std::string* error) override;

private:
    std::string fShell;
    std::string fDir;
    XvfbServer fX;
    WestonCompositor fWeston;
    pid_t fWestonPid = 0;
    bool fUnanswered = false; // a screenshot went unanswered
};
