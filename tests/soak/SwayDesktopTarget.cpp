/*
 * Runs a sway compositor and turns pointer, key, screenshot and clipboard requests into compositor
 * calls or client commands. StartServers comes first: it launches sway and sets the directory that
 * clipboard offers use. Stop kills the program before the compositor it is shown on.
 */
#include "tests/soak/SwayDesktopTarget.h"

#include "tests/e2e/ShellCommand.h"
#include "tests/e2e/ShotTool.h"

#include <chrono>
#include <thread>

std::string SwayDesktopTarget::Missing() const {
    if (!SwayCompositor::Available())
        return "sway, grim and wtype";
    if (!ShellCommand::Have("wl-copy") || !ShellCommand::Have("wl-paste"))
        return "wl-clipboard";
    return "";
}

bool SwayDesktopTarget::StartServers(const std::string& dir, std::vector<std::string>* settings,
                                     std::string* error) {
    fDir = dir;
    // No gaps or borders, so that the window's content stands where the program puts it.
    if (!fSway.Start(ShotTool::kScreenWidth, ShotTool::kScreenHeight, 1,
                     "default_border none\ndefault_floating_border none\n", dir + "sway.log",
                     error))
        return false;
    *settings = fSway.ClientSettings();
    return true;
}

void SwayDesktopTarget::Stop() {
    fApp.Kill();
    fSway.Stop();
}

bool SwayDesktopTarget::MovePointer(int x, int y) {
    // The offsets turn the caller's coordinates into sway's: with fLeft at 100, an x of 20 becomes
    // 120.
    return fSway.MovePointer(fLeft + x, fTop + y);
}

bool SwayDesktopTarget::Button(int button, bool press) {
    return press ? fSway.PressButton(button) : fSway.ReleaseButton(button);
}

bool SwayDesktopTarget::Key(const std::string& name) {
    // wtype holds the modifiers (-M) around the key (-k) and lets them go (-m).
    const std::string key = XdotoolKey(name);
    std::string down, up;
    size_t from = 0;
    // For "ctrl+shift+t" the loop leaves down as "-M ctrl -M shift ", up as " -m ctrl -m shift"
    // and from at the "t"; a key without a plus skips the loop and is sent alone.
    for (size_t plus = key.find('+'); plus != std::string::npos; plus = key.find('+', from)) {
        const std::string modifier = key.substr(from, plus - from);
        down += "-M " + modifier + " ";
        up += " -m " + modifier;
        from = plus + 1;
    }
    return fSway.Wtype(down + "-k " + key.substr(from) + up).status == 0;
}

bool SwayDesktopTarget::TypePiece(const std::string& text) {
    // The "--" ends wtype's options, so text starting with a dash is typed, and quoting keeps the
    // shell from splitting or expanding it.
    return fSway.Wtype("-- " + ShellCommand::Quote(text)).status == 0;
}

bool SwayDesktopTarget::Screenshot(RgbImage* image, std::string* error) {
    return fSway.Screenshot(image, error);
}

bool SwayDesktopTarget::OfferClipboard(const std::string& text, std::string* error) {
    return OfferWithWlCopy([this](const std::string& c) { return fSway.Client(c); }, fDir, text,
                           error);
}

std::optional<std::string> SwayDesktopTarget::ReadClipboard() {
    return ReadWithWlPaste([this](const std::string& c) { return fSway.Client(c); });
}

bool SwayDesktopTarget::FocusAway(int ms, std::string* error) {
    // Another workspace takes the output and the focus; the way back returns both.
    if (fSway.Command("workspace soak-away").status != 0) {
        *error = "sway did not change the workspace";
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // This returns to the workspace focused before, so the program's own workspace needs no name
    // here.
    return fSway.Command("workspace back_and_forth").status == 0;
}

bool SwayDesktopTarget::FocusProgram() {
    return true;
}
