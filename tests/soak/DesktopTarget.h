#pragma once

#include "tests/e2e/AppProcess.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A real desktop the soak drives the program on: its servers (an X server, a window
// manager, a compositor), started for the run alone, the program as its client, and
// real input into it. Points are in the main window's content coordinates, found on
// the screen by the program's first frame.
class DesktopTarget {
public:
    virtual ~DesktopTarget() = default;

    // "x11", "openbox", "weston-desktop", "weston-kiosk", "sway", "kwin"; null for another
    // name.
    static std::unique_ptr<DesktopTarget> Make(const std::string& name);
    static std::vector<std::string> Names();

    // Empty when the desktop's programs are installed; what is missing otherwise.
    virtual std::string Missing() const = 0;
    // Starts the servers, then `command` (the program and its arguments) with `settings`
    // added to its environment, and returns once `start` shows on the screen; false with
    // *error set otherwise. Logs go to `dir` (which ends in '/').
    bool Start(const std::vector<std::string>& command, const std::vector<std::string>& settings,
               const std::string& dir, const RgbImage& start, std::string* error);
    virtual void Stop() = 0;

    pid_t ProgramPid() const { return fApp.Pid(); }
    AppProcess& Program() { return fApp; }

    // Input goes through xdotool into the X server fXDisplay unless a desktop has
    // another way.
    virtual bool MovePointer(int x, int y);
    virtual bool Button(int button, bool press);
    bool Click(int x, int y, int button = 1);
    // A key by the soak's name ("Ctrl+A", "Shift+Tab", "PageUp", "Enter").
    virtual bool Key(const std::string& name);
    // Text typed key by key; a tab and a line break as their keys.
    bool Type(const std::string& text);
    virtual bool Screenshot(RgbImage* image, std::string* error) = 0;

    // Another client takes the clipboard with `text`.
    virtual bool OfferClipboard(const std::string& text, std::string* error) = 0;
    // What the clipboard's owner serves now, read as another client; nullopt when none.
    virtual std::optional<std::string> ReadClipboard() = 0;
    // Another window takes the keyboard focus for `ms`, then goes, as the desktop moves
    // the focus between programs.
    virtual bool FocusAway(int ms, std::string* error) = 0;
    // Gives the program's main window the focus again.
    virtual bool FocusProgram() = 0;
    // Whether the window has a title bar above its content (the manager's or the
    // program's own), which a press can hit.
    virtual bool HasTitleBar() const = 0;
    // Empty while the desktop's servers run; ", weston has gone" when one has not.
    virtual std::string ServerProblem() const { return ""; }
    // Whether any character can be typed, or only those of the keyboard's layout.
    virtual bool TypesBeyondTheLayout() const { return true; }

    int ContentLeft() const { return fLeft; }
    int ContentTop() const { return fTop; }

    // The soak's key name as xdotool names it ("ctrl+a", "shift+Tab", "Prior").
    static std::string XdotoolKey(const std::string& name);

protected:
    // Starts the servers; the settings the program needs to reach them.
    virtual bool StartServers(const std::string& dir, std::vector<std::string>* settings,
                              std::string* error) = 0;

    // Text without tabs or line breaks.
    virtual bool TypePiece(const std::string& text);
    bool Xdotool(const std::string& arguments) const;

    // The clipboard on a Wayland compositor through wl-clipboard, its commands run as the
    // compositor's clients by `client`; `text` waits in `dir`offer.txt for wl-copy.
    using ClientCommand = std::function<ShellCommand::Result(const std::string&)>;
    static bool OfferWithWlCopy(const ClientCommand& client, const std::string& dir,
                                const std::string& text, std::string* error);
    static std::optional<std::string> ReadWithWlPaste(const ClientCommand& client);

    AppProcess fApp;
    std::string fXDisplay;
    // The content's left-top corner in the coordinates the input takes.
    int fLeft = 0, fTop = 0;
};
