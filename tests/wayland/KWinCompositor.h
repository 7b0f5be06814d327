#pragma once

#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/wayland/SessionCompositor.h"

#include <cstdint>
#include <string>
#include <vector>

struct wl_display;
struct wl_proxy;

// A KWin compositor of the test's own on its virtual backend (`kwin_wayland --virtual`),
// with one output of a given logical size and scale, on a session bus of its own and
// with a runtime directory, configuration and cache of its own.
//
// The packaged binary carries a file capability, which a container's kernel refuses to
// execute; the fixture runs a plain copy of it instead. The test drives it through KWin's
// fake-input protocol (org_kde_kwin_fake_input), which KWin offers only to programs whose
// desktop entry asks for it: the fixture writes such an entry for the test's own
// executable in a data directory that KWin alone sees. Pictures of the output come from
// KWin's screenshot interface on the bus, in device pixels.
//
// Everything it starts is stopped when it stops or goes, and dies with the test process.
class KWinCompositor {
public:
    KWinCompositor() = default;
    ~KWinCompositor();

    KWinCompositor(const KWinCompositor&) = delete;
    KWinCompositor& operator=(const KWinCompositor&) = delete;

    // Whether kwin_wayland and dbus-daemon are installed.
    static bool Available();

    // Starts it with one output of `width` x `height` logical pixels at `scale` ("1.5");
    // false with *error set when it is not up within a few seconds. Its output and its
    // bus's go to files in `logDir` (ending in '/').
    bool Start(int width, int height, const std::string& scale, const std::string& logDir,
               std::string* error);
    void Stop();

    // The settings a client needs to reach it ("NAME=value"; "NAME" alone removes it).
    std::vector<std::string> ClientSettings() const { return fSession.ClientSettings(); }
    // A shell command run as its client (wl-copy, wl-paste...).
    ShellCommand::Result Client(const std::string& command) const {
        return fSession.Client(command);
    }

    // The pointer, in the output's logical pixels, and its buttons (1 left, 2 middle,
    // 3 right); keys by their evdev codes. False once the connection is lost.
    bool MovePointer(double x, double y);
    bool Button(int button, bool pressed);
    bool Click(int button = 1);
    bool Key(uint32_t evdevCode, bool pressed);

    // The whole output as the compositor shows it, in device pixels, without the
    // pointer's sprite.
    bool Screenshot(RgbImage* image, std::string* error);

private:
    bool AddFakeInput(std::string* error);
    bool Flush();

    SessionCompositor fSession;
    wl_display* fConnection = nullptr;
    wl_proxy* fFakeInput = nullptr;
};
