/*
 * Runs a headless mutter and feeds it input through D-Bus calls. Start launches it, waits until
 * its remote desktop name has an owner on the private bus, then opens a session there and keeps
 * the object path in fSessionPath. MovePointerBy, Click and Key go through CallSession, which
 * addresses that path, so they need a Start that succeeded. Stop forgets the path and stops
 * fSession.
 */
#include "tests/wayland/MutterCompositor.h"

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

namespace {

const char* const kMutter = "/usr/bin/mutter";
const char* const kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
const char* const kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

} // namespace

MutterCompositor::~MutterCompositor() {
    Stop();
}

bool MutterCompositor::Available() {
    return access(kMutter, X_OK) == 0 && PrivateSessionBus::Available();
}

bool MutterCompositor::Start(int width, int height, const std::string& logDir, std::string* error) {
    const std::string socket = "wayland-mutter";
    // The chain ends at the first step that fails. The wait for the bus name has to precede
    // StartRemoteDesktop, whose first call is addressed to that name.
    return fSession.Prepare("mutter", logDir, error) &&
           fSession.Launch(kMutter, {"GSETTINGS_BACKEND=memory"},
                           {"--headless", "--wayland", "--no-x11", "--virtual-monitor",
                            std::to_string(width) + "x" + std::to_string(height),
                            "--wayland-display", socket},
                           socket, error) &&
           fSession.WaitUntilUp([this] { return fSession.Bus().HasOwner(kRemoteDesktop); },
                                error) &&
           StartRemoteDesktop(error);
}

bool MutterCompositor::StartRemoteDesktop(std::string* error) {
    DBusMessage* reply = fSession.Bus().Call(
        dbus_message_new_method_call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop",
                                     kRemoteDesktop, "CreateSession"),
        error);
    if (!reply)
        return false;
    const char* path = nullptr;
    DBusError failure;
    dbus_error_init(&failure);
    // libdbus gives a pointer into the reply, so the path is copied before the reply is released.
    // Arguments of another type leave fSessionPath empty, which the check below turns into an
    // error.
    if (dbus_message_get_args(reply, &failure, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID))
        fSessionPath = path;
    dbus_error_free(&failure);
    dbus_message_unref(reply);
    if (fSessionPath.empty()) {
        *error = "mutter's remote desktop gave no session";
        return false;
    }
    return CallSession("Start", error, DBUS_TYPE_INVALID);
}

bool MutterCompositor::CallSession(const char* method, std::string* error, int firstType, ...) {
    DBusMessage* call = dbus_message_new_method_call(kRemoteDesktop, fSessionPath.c_str(),
                                                     kSessionInterface, method);
    va_list arguments;
    va_start(arguments, firstType);
    const bool built = dbus_message_append_args_valist(call, firstType, arguments);
    va_end(arguments);
    if (!built) {
        // Bus().Call releases the message it is given, so only this path, which never gets there,
        // has to do it here.
        dbus_message_unref(call);
        *error = std::string("cannot build ") + method;
        return false;
    }
    // Each call waits for its answer, so that mutter has handled it before the test looks.
    DBusMessage* reply = fSession.Bus().Call(call, error);
    if (!reply) {
        *error = std::string(method) + ": " + *error;
        return false;
    }
    dbus_message_unref(reply);
    return true;
}

void MutterCompositor::Stop() {
    // An old path would make the emptiness check in StartRemoteDesktop pass even if the next
    // CreateSession gave none.
    fSessionPath.clear();
    fSession.Stop();
}

bool MutterCompositor::MovePointerBy(double dx, double dy, std::string* error) {
    return CallSession("NotifyPointerMotionRelative", error, DBUS_TYPE_DOUBLE, &dx,
                       DBUS_TYPE_DOUBLE, &dy, DBUS_TYPE_INVALID);
}

bool MutterCompositor::Click(int button, std::string* error) {
    // Any number other than 1 and 2 becomes the right button.
    const int32_t code = button == 1 ? BTN_LEFT : button == 2 ? BTN_MIDDLE : BTN_RIGHT;
    // A press, then a release, each answered before the next is sent; a failed press sends no
    // release. The type is dbus_bool_t because libdbus reads four bytes through the pointer, more
    // than a C++ bool usually has.
    for (dbus_bool_t pressed : {true, false})
        if (!CallSession("NotifyPointerButton", error, DBUS_TYPE_INT32, &code, DBUS_TYPE_BOOLEAN,
                         &pressed, DBUS_TYPE_INVALID))
            return false;
    return true;
}

bool MutterCompositor::Key(uint32_t evdevCode, bool pressed, std::string* error) {
    const dbus_bool_t state = pressed;
    return CallSession("NotifyKeyboardKeycode", error, DBUS_TYPE_UINT32, &evdevCode,
                       DBUS_TYPE_BOOLEAN, &state, DBUS_TYPE_INVALID);
}
