/*
 * Runs a desktop compositor in a private runtime directory with its own session bus. Prepare has
 * to come first, since Launch passes the directory and the bus address on to the compositor;
 * WaitUntilUp then looks for the socket Launch named. Stop undoes all of it, also after a step
 * that failed.
 */
#include "tests/wayland/SessionCompositor.h"

#include "tests/e2e/ScratchDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

SessionCompositor::~SessionCompositor() {
    Stop();
}

bool SessionCompositor::Prepare(const std::string& name, const std::string& logDir,
                                std::string* error) {
    fName = name;
    fLogPath = logDir + name + ".log";
    fRuntimeDir = ScratchDirectory::Make("atomarium-" + name, ScratchDirectory::ShortBase());
    if (fRuntimeDir.empty()) {
        *error = std::string("mkdtemp failed: ") + std::strerror(errno);
        return false;
    }
    // Drops the trailing '/', which the bus does not want and the paths below add themselves.
    fRuntimeDir.pop_back();
    chmod(fRuntimeDir.c_str(), 0700);
    return fBus.Start(fRuntimeDir, logDir + name + "-bus.log", error);
}

bool SessionCompositor::Launch(const std::string& program, const std::vector<std::string>& settings,
                               const std::vector<std::string>& arguments, const std::string& socket,
                               std::string* error) {
    fSocket = socket;
    std::vector<std::string> all = {
        fBus.Setting(),
        "XDG_RUNTIME_DIR=" + fRuntimeDir,
        "HOME=" + fRuntimeDir,
        "XDG_CONFIG_HOME=" + fRuntimeDir + "/config",
        "XDG_CACHE_HOME=" + fRuntimeDir + "/cache",
        "XDG_DATA_HOME=" + fRuntimeDir + "/data",
        "DISPLAY",
        "WAYLAND_DISPLAY",
        "WAYLAND_SOCKET",
        "XDG_SESSION_TYPE",
        "XDG_CURRENT_DESKTOP",
        "SESSION_MANAGER",
        "DESKTOP_SESSION",
        "XDG_SESSION_DESKTOP",
        "KDE_FULL_SESSION",
        "QT_QPA_PLATFORMTHEME",
    };
    all.insert(all.end(), settings.begin(), settings.end());
    return fProcess.Start(program, all, fLogPath, error, arguments);
}

bool SessionCompositor::WaitUntilUp(const std::function<bool()>& ready, std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string socket = fRuntimeDir + "/" + fSocket;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Asked first in each round, so a compositor that dies is reported at once and not after
        // 20 s.
        if (fProcess.WaitForExit(std::chrono::milliseconds(0), &status)) {
            *error = fName + " ended at start-up (see " + fLogPath + ")";
            return false;
        }
        // `ready` is called only once the socket exists.
        if (access(socket.c_str(), F_OK) == 0 && ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *error = fName + " did not answer within 20 s (see " + fLogPath + ")";
    return false;
}

void SessionCompositor::Stop() {
    // The processes go before the directory that holds their sockets and data.
    fProcess.Kill();
    fBus.Stop();
    fSocket.clear();
    if (!fRuntimeDir.empty()) {
        ScratchDirectory::Remove(fRuntimeDir);
        fRuntimeDir.clear();
    }
}

std::vector<std::string> SessionCompositor::ClientSettings() const {
    // WAYLAND_SOCKET would take precedence over WAYLAND_DISPLAY. The bus address is set and not
    // just removed, since D-Bus libraries look for a session bus in other ways when it is unset.
    return {"WAYLAND_DISPLAY=" + fSocket, "XDG_RUNTIME_DIR=" + fRuntimeDir, "DISPLAY",
            "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
}
