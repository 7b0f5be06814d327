#pragma once

#include "tests/e2e/AppProcess.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/wayland/PrivateSessionBus.h"

#include <functional>
#include <string>
#include <vector>

// What the fixtures of the large desktops' compositors (KWin, mutter) share: a runtime
// directory of their own (mode 0700, also their home, holding their configuration, cache
// and data directories), a session bus of their own with its socket there, the
// compositor started with nothing of the user's session in its environment, and the wait
// until it is up. Everything ends when it stops or goes, and dies with the test process.
class SessionCompositor {
public:
    SessionCompositor() = default;
    ~SessionCompositor();

    SessionCompositor(const SessionCompositor&) = delete;
    SessionCompositor& operator=(const SessionCompositor&) = delete;

    // Makes the runtime directory and starts the bus, whose output goes to
    // `logDir``name`-bus.log; false with *error set when either fails.
    bool Prepare(const std::string& name, const std::string& logDir, std::string* error);
    // Starts `program` with `arguments`, its environment the session's and `settings`
    // after it, listening on `socket` in the runtime directory; its output goes to
    // `logDir``name`.log.
    bool Launch(const std::string& program, const std::vector<std::string>& settings,
                const std::vector<std::string>& arguments, const std::string& socket,
                std::string* error);
    // Waits until its socket is there and `ready` says it is up; false with *error set
    // when it ends first or is not up within 20 s.
    bool WaitUntilUp(const std::function<bool()>& ready, std::string* error);
    void Stop();

    // The settings a client needs to reach it ("NAME=value"; "NAME" alone removes it).
    std::vector<std::string> ClientSettings() const;
    // A shell command run as its client (wl-copy, wl-paste...).
    ShellCommand::Result Client(const std::string& command) const {
        return ShellCommand::RunWith(ClientSettings(), command);
    }

    const std::string& RuntimeDir() const { return fRuntimeDir; } // no trailing '/'
    const std::string& Socket() const { return fSocket; }
    PrivateSessionBus& Bus() { return fBus; }

private:
    std::string fName;
    std::string fLogPath;
    PrivateSessionBus fBus;
    AppProcess fProcess;
    std::string fRuntimeDir;
    std::string fSocket;
};
