/*
 * Brings up a desktop with the program on it and turns input given in window coordinates into
 * xdotool commands. Start has the subclass launch its servers, runs the program with the settings
 * they filled in, then searches screenshots for the expected first frame; the place where it is
 * found becomes fLeft and fTop, which MovePointer adds to its points. Pointer input therefore
 * makes sense only after Start has succeeded. Click and Type are built from the virtual
 * MovePointer, Button, Key and TypePiece, so a subclass that replaces those keeps the compound
 * input unchanged.
 */
#include "tests/soak/DesktopTarget.h"

#include "tests/e2e/ShellCommand.h"
#include "tests/soak/KWinDesktopTarget.h"
#include "tests/soak/SwayDesktopTarget.h"
#include "tests/soak/WestonDesktopTarget.h"
#include "tests/soak/X11DesktopTarget.h"

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

std::unique_ptr<DesktopTarget> DesktopTarget::Make(const std::string& name) {
    if (name == "x11")
        return std::make_unique<X11DesktopTarget>(false);
    if (name == "openbox")
        return std::make_unique<X11DesktopTarget>(true);
    if (name == "weston-desktop")
        return std::make_unique<WestonDesktopTarget>("desktop-shell.so");
    if (name == "weston-kiosk")
        return std::make_unique<WestonDesktopTarget>("kiosk-shell.so");
    if (name == "sway")
        return std::make_unique<SwayDesktopTarget>();
    if (name == "kwin")
        return std::make_unique<KWinDesktopTarget>();
    return nullptr;
}

std::vector<std::string> DesktopTarget::Names() {
    return {"x11", "openbox", "weston-desktop", "weston-kiosk", "sway", "kwin"};
}

// `command` must hold at least the program's path. On failure nothing is torn down here: the
// servers, and the program if it started, stay until Stop.
bool DesktopTarget::Start(const std::vector<std::string>& command,
                          const std::vector<std::string>& settings, const std::string& dir,
                          const RgbImage& start, std::string* error) {
    std::vector<std::string> all;
    if (!StartServers(dir, &all, error))
        return false;
    all.insert(all.end(), settings.begin(), settings.end());
    if (!fApp.Start(command.front(), all, dir + "atomarium.log", error,
                    std::vector<std::string>(command.begin() + 1, command.end())))
        return false;
    // Wherever the desktop put the window, it is found by its pixels. A sanitized
    // program takes a while to come up on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Lives outside the loop so that the last picture taken is still there to write out when the
    // frame never shows.
    RgbImage shot;
    // A program that exits ends the wait at once instead of using up the 60 seconds.
    while (std::chrono::steady_clock::now() < deadline && fApp.Running()) {
        std::string ignored;
        if (Screenshot(&shot, &ignored) && shot.Find(start, &fLeft, &fTop))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!shot.IsEmpty())
        shot.WritePng(dir + "never-shown.png");
    *error = "the program's first frame never showed whole (the screen is in " + dir +
             "never-shown.png); it said:\n" + fApp.Log();
    return false;
}

bool DesktopTarget::OfferWithWlCopy(const ClientCommand& client, const std::string& dir,
                                    const std::string& text, std::string* error) {
    const std::string file = dir + "offer.txt";
    // The temporary stream closes at the end of this statement, so the text is wholly on disk
    // before wl-copy reads it.
    std::ofstream(file, std::ios::binary) << text;
    // Readable by a compositor's clients that run as another user.
    chmod(file.c_str(), 0644);
    // wl-copy leaves a process behind to serve the clipboard; with its output discarded, that
    // process cannot hold open the output this command is read through.
    if (client("wl-copy --type text/plain < " + ShellCommand::Quote(file) + " >/dev/null 2>&1")
            .status != 0) {
        *error = "wl-copy failed";
        return false;
    }
    return true;
}

std::optional<std::string> DesktopTarget::ReadWithWlPaste(const ClientCommand& client) {
    // The limit keeps an owner that never answers from blocking the run; running into it gives a
    // nonzero status and so nullopt, as a failing wl-paste does. Without --no-newline the text
    // could come back with a line break added.
    const ShellCommand::Result pasted = client("timeout 5 wl-paste --no-newline 2>/dev/null");
    if (pasted.status != 0)
        return std::nullopt;
    return pasted.output;
}

// The arguments reach a shell as they are, so free text must be quoted by the caller, as TypePiece
// does.
bool DesktopTarget::Xdotool(const std::string& arguments) const {
    return ShellCommand::Run("DISPLAY=" + fXDisplay + " xdotool " + arguments).status == 0;
}

bool DesktopTarget::MovePointer(int x, int y) {
    return Xdotool("mousemove " + std::to_string(fLeft + x) + " " + std::to_string(fTop + y));
}

bool DesktopTarget::Button(int button, bool press) {
    return Xdotool(std::string(press ? "mousedown " : "mouseup ") + std::to_string(button));
}

bool DesktopTarget::Key(const std::string& name) {
    return Xdotool("key " + XdotoolKey(name));
}

bool DesktopTarget::TypePiece(const std::string& text) {
    // The "--" lets text that begins with a dash be typed rather than read as an option.
    return Xdotool("type --delay 1 -- " + ShellCommand::Quote(text));
}

bool DesktopTarget::Type(const std::string& text) {
    size_t from = 0;
    while (from < text.size()) {
        const size_t special = text.find_first_of("\t\n", from);
        // For "ab\tc" the first round types "ab", presses Tab and moves to 3; the second finds no
        // special character, so the piece is the whole rest, "c", and the loop ends.
        const std::string piece = text.substr(from, special - from);
        if (!piece.empty() && !TypePiece(piece))
            return false;
        if (special == std::string::npos)
            break;
        if (!Key(text[special] == '\t' ? "Tab" : "Enter"))
            return false;
        from = special + 1;
    }
    return true;
}

bool DesktopTarget::Click(int x, int y, int button) {
    return MovePointer(x, y) && Button(button, true) && Button(button, false);
}

std::string DesktopTarget::XdotoolKey(const std::string& name) {
    std::string out;
    size_t from = 0;
    // A plus sign in last place is the key itself, not a separator: "Ctrl++" gives the modifier
    // "ctrl" and the key "+".
    for (size_t plus = name.find('+'); plus != std::string::npos && plus + 1 < name.size();
         plus = name.find('+', from)) {
        std::string modifier = name.substr(from, plus - from);
        for (char& c : modifier)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        out += modifier + "+";
        from = plus + 1;
    }
    std::string key = name.substr(from);
    if (key == "Enter")
        key = "Return";
    else if (key == "Space")
        key = "space";
    else if (key == "PageUp")
        key = "Prior";
    else if (key == "PageDown")
        key = "Next";
    else if (key.size() == 1)
        key[0] = char(std::tolower(static_cast<unsigned char>(key[0])));
    // "Ctrl+Shift+A" comes out as "ctrl+shift+a". The letter is lowered because a capital would
    // itself ask xdotool for Shift.
    return out + key;
}
