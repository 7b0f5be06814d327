#pragma once

#include "tests/wayland/SessionCompositor.h"

#include <cstdint>
#include <string>
#include <vector>

// A mutter compositor of the test's own, headless (`mutter --headless --wayland --no-x11
// --virtual-monitor WxH`), on a session bus of its own, with a runtime directory and
// settings of its own (GSettings in memory, so nothing is written or read of the user's).
//
// Mutter offers no server-side decorations, so clients draw their own title bars. It has
// no protocol to read its output back without a PipeWire daemon; the test reads what the
// program did from its own protocol log instead. Input comes through mutter's remote
// desktop interface on the bus (org.gnome.Mutter.RemoteDesktop): a session of the
// test's, started without a screen cast, whose pointer moves by relative motions only
// (absolute ones need a stream), and those go through the pointer's acceleration: a test
// steers it by where its client says the pointer is.
//
// Everything it starts is stopped when it stops or goes, and dies with the test process.
class MutterCompositor {
public:
    MutterCompositor() = default;
    ~MutterCompositor();

    MutterCompositor(const MutterCompositor&) = delete;
    MutterCompositor& operator=(const MutterCompositor&) = delete;

    // Whether mutter and dbus-daemon are installed.
    static bool Available();

    // Starts it with one virtual monitor of `width` x `height` pixels; false with *error
    // set when it is not up within a few seconds. Its output and its bus's go to files in
    // `logDir` (ending in '/').
    bool Start(int width, int height, const std::string& logDir, std::string* error);
    void Stop();

    // The settings a client needs to reach it ("NAME=value"; "NAME" alone removes it).
    std::vector<std::string> ClientSettings() const { return fSession.ClientSettings(); }

    // The pointer by about (dx, dy) pixels, and its buttons (1 left, 2 middle, 3 right);
    // keys by their evdev codes. False with *error set when mutter refused.
    bool MovePointerBy(double dx, double dy, std::string* error);
    bool Click(int button, std::string* error);
    bool Key(uint32_t evdevCode, bool pressed, std::string* error);

private:
    bool StartRemoteDesktop(std::string* error);
    // A method of the remote desktop session, with its arguments as libdbus takes them
    // (type, pointer to value, ..., DBUS_TYPE_INVALID).
    bool CallSession(const char* method, std::string* error, int firstType, ...);

    SessionCompositor fSession;
    std::string fSessionPath; // the remote desktop session's object path
};
