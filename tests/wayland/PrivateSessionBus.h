#pragma once

#include "tests/e2e/AppProcess.h"

#include <dbus/dbus.h>

#include <chrono>
#include <string>

// A session bus of the test's own (dbus-daemon on a configuration written for it, its
// socket in a directory the test gives), for a compositor that wants one and for the
// test's own calls to that compositor. Nothing is activated on it: it names no service
// directories. It ends when the object goes, and dies with the test process.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    static bool Available();

    // Starts it with its configuration and socket in `directory` (no trailing '/'), its
    // output to `logPath`; false with *error set when it does not give its address within
    // a few seconds.
    bool Start(const std::string& directory, const std::string& logPath, std::string* error);
    void Stop();

    // "DBUS_SESSION_BUS_ADDRESS=..." for a program that should use it.
    std::string Setting() const { return "DBUS_SESSION_BUS_ADDRESS=" + fAddress; }

    // Whether a program on the bus owns `name` now.
    bool HasOwner(const std::string& name);
    // Sends `call` (whose reference it takes) and waits for the answer; the reply, which
    // the caller unrefs, or null with *error set to the error's name and text.
    DBusMessage* Call(DBusMessage* call, std::string* error,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The test's connection to the bus, opened on first use; null when it cannot be.
    DBusConnection* Connection(std::string* error);

private:
    AppProcess fDaemon;
    std::string fAddress;
    DBusConnection* fConnection = nullptr;
};
