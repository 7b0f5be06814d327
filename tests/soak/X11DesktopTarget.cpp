/*
 * Runs the program against a private X server and reaches that server by three ways: xdotool for
 * focus and pointer, an inspector connection for pictures and window lookup, and a clipboard owner
 * and reader for text. StartServers() has to come first, since the other steps use the server's
 * name or connections opened there. fWithManager decides whether openbox runs and which xdotool
 * command moves the focus.
 */
#include "tests/soak/X11DesktopTarget.h"

#include "tests/e2e/ClipboardReader.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/e2e/ShotTool.h"

#include <chrono>
#include <thread>

std::string X11DesktopTarget::Missing() const {
    if (!XvfbServer::Available() || !ShellCommand::Have("xdotool"))
        return "Xvfb and xdotool";
    if (fWithManager && !WindowManagerProcess::Available())
        return "openbox";
    return "";
}

bool X11DesktopTarget::StartServers(const std::string& dir, std::vector<std::string>* settings,
                                    std::string* error) {
    if (!fServer.Start(ShotTool::kScreenWidth, ShotTool::kScreenHeight, error))
        return false;
    // Inherited from DesktopTarget and filled before the Xdotool() call below, which is given no
    // display name.
    fXDisplay = fServer.Name();
    if (!fX.Open(fServer.Name(), error) || !fFocus.Open(fServer.Name(), error))
        return false;
    if (fWithManager && !fManager.Start(fServer.Name(), dir, error))
        return false;
    // The pointer starts in the corner, off the window, as the X11 tests have it.
    Xdotool("mousemove 1000 760");
    *settings = {"DISPLAY=" + fServer.Name(),
                 "WAYLAND_DISPLAY",
                 "DBUS_SESSION_BUS_ADDRESS",
                 "XDG_RUNTIME_DIR=" + dir,
                 "SESSION_MANAGER",
                 "GDK_SCALE",
                 "XMODIFIERS"};
    return true;
}

// The server stops last, after the clipboard owner, the program, the manager and the inspector
// that use it.
void X11DesktopTarget::Stop() {
    fOwner.reset();
    fApp.Kill();
    fManager.Stop();
    fX.Close();
    fServer.Stop();
}

bool X11DesktopTarget::Screenshot(RgbImage* image, std::string* error) {
    *image = fX.Grab(0, 0, ShotTool::kScreenWidth, ShotTool::kScreenHeight);
    if (image->IsEmpty()) {
        *error = "the screen could not be read";
        return false;
    }
    return true;
}

bool X11DesktopTarget::OfferClipboard(const std::string& text, std::string* error) {
    // X keeps no copy of a selection: its owner hands out the text on request. The owner therefore
    // stays in fOwner after this returns, until the next offer or Stop().
    fOwner = std::make_unique<ClipboardOwner>();
    return fOwner->Start(fServer.Name(), ClipboardOwner::Mode::Serve, text, error);
}

std::optional<std::string> X11DesktopTarget::ReadClipboard() {
    return ClipboardReader::Read(fServer.Name(), std::chrono::milliseconds(1000)).text;
}

// Zero means not found yet, so a lookup that yields zero is tried again at the next call, while a
// found id is kept.
unsigned long X11DesktopTarget::MainWindow() {
    if (fMain == 0)
        fMain = fX.WaitForMapped("Atomarium", std::chrono::milliseconds(2000));
    return fMain;
}

bool X11DesktopTarget::FocusAway(int ms, std::string* error) {
    fFocus.Show();
    // A window manager moves the focus as a user's click would have it; bare, the
    // focus is set on the window directly, as a program may.
    const std::string id = std::to_string(fFocus.Id());
    if (!Xdotool(fWithManager ? "windowactivate --sync " + id : "windowfocus --sync " + id)) {
        *error = "the focus window could not take the focus";
        fFocus.Hide();
        return false;
    }
    // The program is left without the focus for this long; giving it back is the work of
    // FocusProgram().
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    fFocus.Hide();
    return true;
}

bool X11DesktopTarget::FocusProgram() {
    const unsigned long window = MainWindow();
    if (window == 0)
        return false;
    const std::string id = std::to_string(window);
    // windowactivate asks the window manager and so needs one; windowfocus sets the focus
    // directly. Without --sync the bare form does not wait for the focus to arrive.
    return Xdotool(fWithManager ? "windowactivate --sync " + id : "windowfocus " + id);
}
