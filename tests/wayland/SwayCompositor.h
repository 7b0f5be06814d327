#pragma once

#include "tests/e2e/AppProcess.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"

#include <cstdint>
#include <string>
#include <vector>

struct wl_display;
struct wl_proxy;

// A sway compositor of the test's own on wlroots' headless backend, with one output,
// its own runtime directory and configuration, and nothing of the user's session: no
// X server, no session bus, no config file of theirs. Run by root it runs as the
// unprivileged user 65534, since sway refuses root. The test drives it through its IPC
// socket (swaymsg), takes pictures with grim, and types with wtype.
//
// The headless backend has no input devices, so the seat would offer clients no pointer
// and no keyboard at all: the fixture holds a virtual pointer and a virtual keyboard (with
// the "us" layout) on it for as long as it runs. The pointer moves and clicks through
// sway's own `seat - cursor` commands, in the output's logical coordinates.
//
// Everything it starts is stopped when it stops or goes, and dies with the test process.
class SwayCompositor {
public:
    SwayCompositor() = default;
    ~SwayCompositor();

    SwayCompositor(const SwayCompositor&) = delete;
    SwayCompositor& operator=(const SwayCompositor&) = delete;

    // Whether sway, swaymsg, grim and wtype are installed (and setpriv, for root).
    static bool Available();

    // Starts it with one output of `width` x `height` logical pixels at `scale`, and the
    // lines of `config` after the fixture's own; false with *error set when it is not
    // up within a few seconds. Its output goes to `logPath`.
    bool Start(int width, int height, int scale, const std::string& config,
               const std::string& logPath, std::string* error);
    // Ends it and everything it started.
    void Stop();

    // The settings a client needs to reach it ("NAME=value"; "NAME" alone removes it).
    std::vector<std::string> ClientSettings() const;
    // A shell command run as its client (grim, wtype, wl-paste...).
    ShellCommand::Result Client(const std::string& command) const;

    // A command through its IPC socket, as swaymsg runs it ("output HEADLESS-1 scale 2");
    // status 0 when sway carried it out.
    ShellCommand::Result Command(const std::string& command) const;
    // An IPC query's JSON answer ("get_tree", "get_outputs", "get_seats").
    ShellCommand::Result Query(const std::string& type) const;

    // The pointer, in the output's logical pixels, and its buttons (1 left, 2 middle,
    // 3 right); false when sway did not take the command.
    bool MovePointer(int x, int y) const;
    bool PressButton(int button) const;
    bool ReleaseButton(int button) const;
    bool Click(int button = 1) const;
    // One frame of the virtual pointer's vertical scrolling where the pointer is, `value`
    // surface pixels down (negative: up): from a wheel of `notches` notches, or with
    // `notches` 0 from a touchpad's fingers. False when sway did not take it.
    bool Scroll(double value, int notches = 0) const;

    // Keys through wtype, with its arguments ("-M ctrl -k a -m ctrl", "-- 18x").
    ShellCommand::Result Wtype(const std::string& arguments) const;

    // The whole output as the compositor shows it, in device pixels.
    bool Screenshot(RgbImage* image, std::string* error) const;

    const std::string& RuntimeDir() const { return fRuntimeDir; }

private:
    bool WaitUntilUp(const std::string& logPath, std::string* error);
    bool AddInputDevices(std::string* error);
    void RemoveInputDevices();

    AppProcess fSway;
    std::string fRuntimeDir;
    std::string fSocket; // the Wayland socket's name in fRuntimeDir
    std::string fIpcSocket;
    // The connection that holds the virtual devices.
    wl_display* fConnection = nullptr;
    wl_proxy* fPointerManager = nullptr;
    wl_proxy* fPointer = nullptr;
    wl_proxy* fKeyboardManager = nullptr;
    wl_proxy* fKeyboard = nullptr;
    wl_proxy* fSeat = nullptr;
};
