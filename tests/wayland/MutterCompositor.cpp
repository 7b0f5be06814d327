#include "tests/wayland/MutterCompositor.h"

#include "tests/e2e/ScratchDirectory.h"

#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <thread>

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
    fRuntimeDir = ScratchDirectory::Make("atomarium-mutter", ScratchDirectory::ShortBase());
    if (fRuntimeDir.empty()) {
        *error = std::string("mkdtemp failed: ") + std::strerror(errno);
        return false;
    }
    fRuntimeDir.pop_back();
    chmod(fRuntimeDir.c_str(), 0700);
    if (!fBus.Start(fRuntimeDir, logDir + "mutter-bus.log", error))
        return false;
    fSocket = "wayland-mutter";
    const std::string logPath = logDir + "mutter.log";
    const std::vector<std::string> settings = {
        fBus.Setting(),
        "XDG_RUNTIME_DIR=" + fRuntimeDir,
        "HOME=" + fRuntimeDir,
        "XDG_CONFIG_HOME=" + fRuntimeDir + "/config",
        "XDG_CACHE_HOME=" + fRuntimeDir + "/cache",
        "XDG_DATA_HOME=" + fRuntimeDir + "/data",
        "GSETTINGS_BACKEND=memory",
        "DISPLAY",
        "WAYLAND_DISPLAY",
        "WAYLAND_SOCKET",
        "XDG_SESSION_TYPE",
        "XDG_CURRENT_DESKTOP",
        "SESSION_MANAGER",
    };
    if (!fMutter.Start(kMutter, settings, logPath, error,
                       {"--headless", "--wayland", "--no-x11", "--virtual-monitor",
                        std::to_string(width) + "x" + std::to_string(height), "--wayland-display",
                        fSocket}))
        return false;
    return WaitUntilUp(logPath, error) && StartRemoteDesktop(error);
}

bool MutterCompositor::WaitUntilUp(const std::string& logPath, std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (fMutter.WaitForExit(std::chrono::milliseconds(0), &status)) {
            *error = "mutter ended at start-up (see " + logPath + ")";
            return false;
        }
        if (access((fRuntimeDir + "/" + fSocket).c_str(), F_OK) == 0 &&
            fBus.HasOwner(kRemoteDesktop))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *error = "mutter did not answer within 20 s (see " + logPath + ")";
    return false;
}

bool MutterCompositor::StartRemoteDesktop(std::string* error) {
    DBusMessage* reply =
        fBus.Call(dbus_message_new_method_call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop",
                                               kRemoteDesktop, "CreateSession"),
                  error);
    if (!reply)
        return false;
    const char* path = nullptr;
    DBusError failure;
    dbus_error_init(&failure);
    if (dbus_message_get_args(reply, &failure, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID))
        fSession = path;
    dbus_error_free(&failure);
    dbus_message_unref(reply);
    if (fSession.empty()) {
        *error = "mutter's remote desktop gave no session";
        return false;
    }
    return CallSession("Start", error, DBUS_TYPE_INVALID);
}

bool MutterCompositor::CallSession(const char* method, std::string* error, int firstType, ...) {
    DBusMessage* call =
        dbus_message_new_method_call(kRemoteDesktop, fSession.c_str(), kSessionInterface, method);
    va_list arguments;
    va_start(arguments, firstType);
    const bool built = dbus_message_append_args_valist(call, firstType, arguments);
    va_end(arguments);
    if (!built) {
        dbus_message_unref(call);
        *error = std::string("cannot build ") + method;
        return false;
    }
    // Each call waits for its answer, so that mutter has handled it before the test looks.
    DBusMessage* reply = fBus.Call(call, error);
    if (!reply) {
        *error = std::string(method) + ": " + *error;
        return false;
    }
    dbus_message_unref(reply);
    return true;
}

void MutterCompositor::Stop() {
    fSession.clear();
    fMutter.Kill();
    fBus.Stop();
    fSocket.clear();
    if (!fRuntimeDir.empty()) {
        ScratchDirectory::Remove(fRuntimeDir);
        fRuntimeDir.clear();
    }
}

std::vector<std::string> MutterCompositor::ClientSettings() const {
    return {"WAYLAND_DISPLAY=" + fSocket, "XDG_RUNTIME_DIR=" + fRuntimeDir, "DISPLAY",
            "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
}

bool MutterCompositor::MovePointerBy(double dx, double dy, std::string* error) {
    return CallSession("NotifyPointerMotionRelative", error, DBUS_TYPE_DOUBLE, &dx,
                       DBUS_TYPE_DOUBLE, &dy, DBUS_TYPE_INVALID);
}

bool MutterCompositor::Click(int button, std::string* error) {
    const int32_t code = button == 1 ? BTN_LEFT : button == 2 ? BTN_MIDDLE : BTN_RIGHT;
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
