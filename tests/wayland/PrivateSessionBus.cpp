/*
 * Starts a dbus-daemon on a configuration written for it, learns its address from its log, and
 * makes blocking calls on it. Call and HasOwner share one connection, which Connection opens on
 * first use and Stop closes. The address has to be known before that first use, so Start comes
 * first.
 */
#include "tests/wayland/PrivateSessionBus.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

const char* const kDaemon = "/usr/bin/dbus-daemon";

} // namespace

PrivateSessionBus::~PrivateSessionBus() {
    Stop();
}

bool PrivateSessionBus::Available() {
    return access(kDaemon, X_OK) == 0;
}

bool PrivateSessionBus::Start(const std::string& directory, const std::string& logPath,
                              std::string* error) {
    const std::string config = directory + "/bus.conf";
    {
        // The block ends the stream's life, and so closes the file, before the daemon is started
        // on it.
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir="
            << directory
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
        if (!out) {
            *error = "cannot write " + config;
            return false;
        }
    }
    // With --nofork the daemon stays the process started here, so WaitForExit and Kill act on the
    // bus itself. --print-address=1 writes the address to standard output, from where it reaches
    // the log read below.
    if (!fDaemon.Start(kDaemon, {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"}, logPath,
                       error,
                       {"--config-file=" + config, "--nofork", "--nosyslog", "--print-address=1"}))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // The log is read afresh on each pass, and the first line that begins with "unix:" is
        // taken whole as the address; lines with it further in are passed over.
        std::istringstream log(fDaemon.Log());
        for (std::string line; std::getline(log, line);)
            if (line.rfind("unix:", 0) == 0) {
                fAddress = line;
                return true;
            }
        int status = 0;
        // A wait of zero only asks whether the daemon has ended, so a start-up failure is reported
        // at once instead of after the 10 s.
        if (fDaemon.WaitForExit(std::chrono::milliseconds(0), &status)) {
            *error = "dbus-daemon ended at start-up (see " + logPath + ")";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "dbus-daemon gave no address within 10 s (see " + logPath + ")";
    return false;
}

void PrivateSessionBus::Stop() {
    if (fConnection) {
        // libdbus requires a private connection to be closed before its last reference goes.
        dbus_connection_close(fConnection);
        dbus_connection_unref(fConnection);
        fConnection = nullptr;
    }
    fDaemon.Kill();
    fAddress.clear();
}

DBusConnection* PrivateSessionBus::Connection(std::string* error) {
    if (fConnection)
        return fConnection;
    DBusError failure;
    dbus_error_init(&failure);
    DBusConnection* connection = dbus_connection_open_private(fAddress.c_str(), &failure);
    // A privately opened connection has not yet introduced itself to the bus; until it registers,
    // the bus takes no other messages from it. A failed registration is undone and joins the
    // failed opening in the error branch below.
    if (connection && !dbus_bus_register(connection, &failure)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    if (!connection) {
        *error = std::string("cannot reach the test's session bus: ") +
                 (failure.message ? failure.message : "?");
        dbus_error_free(&failure);
        return nullptr;
    }
    // The test goes on when the bus goes.
    dbus_connection_set_exit_on_disconnect(connection, false);
    fConnection = connection;
    return fConnection;
}

// Takes over the caller's reference to `call` and releases it whether or not the call succeeds. A
// reply belongs to the caller, who must unref it; null means *error is set, as "name: message". It
// blocks for at most `timeout`.
DBusMessage* PrivateSessionBus::Call(DBusMessage* call, std::string* error,
                                     std::chrono::milliseconds timeout) {
    DBusConnection* connection = Connection(error);
    if (!connection) {
        dbus_message_unref(call);
        return nullptr;
    }
    DBusError failure;
    dbus_error_init(&failure);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection, call, int(timeout.count()), &failure);
    dbus_message_unref(call);
    if (!reply) {
        *error = std::string(failure.name ? failure.name : "no reply") + ": " +
                 (failure.message ? failure.message : "?");
        dbus_error_free(&failure);
    }
    return reply;
}

// An unreachable bus or a failed query counts as no owner, and the reason is dropped, so a caller
// can simply ask again while it waits for a service to appear.
bool PrivateSessionBus::HasOwner(const std::string& name) {
    std::string error;
    DBusConnection* connection = Connection(&error);
    if (!connection)
        return false;
    DBusError failure;
    dbus_error_init(&failure);
    const bool owned = dbus_bus_name_has_owner(connection, name.c_str(), &failure);
    dbus_error_free(&failure);
    return owned;
}
