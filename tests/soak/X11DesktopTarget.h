#pragma once

#include "tests/display/XvfbServer.h"
#include "tests/e2e/ClipboardOwner.h"
#include "tests/e2e/WindowManagerProcess.h"
#include "tests/e2e/XInspector.h"
#include "tests/soak/DesktopTarget.h"
#include "tests/soak/FocusWindow.h"

#include <memory>

// The program on an Xvfb server of its own, bare or under openbox, driven with xdotool.
class X11DesktopTarget : public DesktopTarget {
public:
    explicit X11DesktopTarget(bool windowManager) : fWithManager(windowManager) {}
    ~X11DesktopTarget() override { Stop(); }

    std::string Missing() const override;
    void Stop() override;
    bool Screenshot(RgbImage* image, std::string* error) override;
    bool OfferClipboard(const std::string& text, std::string* error) override;
    std::optional<std::string> ReadClipboard() override;
    bool FocusAway(int ms, std::string* error) override;
    bool FocusProgram() override;
    bool HasTitleBar() const override { return fWithManager; }
    // xdotool types a character beyond the layout by remapping a key code for a moment;
    // a client that reads the map after the key was remapped back loses the character,
    // and under load some do. The storm types them still; the check does not.
    bool TypesBeyondTheLayout() const override { return false; }

protected:
    bool StartServers(const std::string& dir, std::vector<std::string>* settings,
                      std::string* error) override;

private:
    unsigned long MainWindow();

    bool fWithManager;
    XvfbServer fServer;
    XInspector fX;
    WindowManagerProcess fManager;
    std::unique_ptr<ClipboardOwner> fOwner;
    FocusWindow fFocus;
    unsigned long fMain = 0;
};
