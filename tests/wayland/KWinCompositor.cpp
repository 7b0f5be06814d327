/*
 * Runs a KWin of the test's own on a virtual output, feeds it pointer and key input and reads back
 * pictures of what it shows. Start launches it through fSession, waits until a screenshot succeeds
 * over the session's bus, and only then has AddFakeInput open a Wayland connection for the input
 * requests. MovePointer, Button and Key need fFakeInput from that last step and return false
 * without it; each waits for a round trip before it returns. Screenshot uses only the bus and a
 * pipe, which is why Start can already use it as its sign of readiness.
 */
#include "tests/wayland/KWinCompositor.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

const char* const kKWin = "/usr/bin/kwin_wayland";

// KWin's fake-input protocol, described here by hand: the fixture sends a few of its
// requests, which needs them in order and nothing else.
const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr};
// A request's place in this table is its opcode on the wire, so the ones never sent must be listed
// too. In a signature, s is a string, u an unsigned number and f a fixed-point one, and a leading
// digit is the protocol version that brought the request. No argument is an object, so the types
// are all null, and three of them serve the longest request.
const wl_message kFakeInputRequests[] = {
    {"authenticate", "ss", const_cast<const wl_interface**>(kNoTypes)},
    {"pointer_motion", "ff", const_cast<const wl_interface**>(kNoTypes)},
    {"button", "uu", const_cast<const wl_interface**>(kNoTypes)},
    {"axis", "uf", const_cast<const wl_interface**>(kNoTypes)},
    {"touch_down", "2uff", const_cast<const wl_interface**>(kNoTypes)},
    {"touch_motion", "2uff", const_cast<const wl_interface**>(kNoTypes)},
    {"touch_up", "2u", const_cast<const wl_interface**>(kNoTypes)},
    {"touch_cancel", "2", const_cast<const wl_interface**>(kNoTypes)},
    {"touch_frame", "2", const_cast<const wl_interface**>(kNoTypes)},
    {"pointer_motion_absolute", "3ff", const_cast<const wl_interface**>(kNoTypes)},
    {"keyboard_key", "4uu", const_cast<const wl_interface**>(kNoTypes)},
};
// Version 4 is the one that brings keyboard_key. The 11 is the length of the request table and has
// to change with it; there are no events.
const wl_interface kFakeInputInterface = {"org_kde_kwin_fake_input", 4, 11,
                                          kFakeInputRequests,        0, nullptr};
// These four are indexes into kFakeInputRequests; a row inserted or removed there shifts them.
constexpr uint32_t kAuthenticate = 0;
constexpr uint32_t kButton = 2;
constexpr uint32_t kPointerMotionAbsolute = 9;
constexpr uint32_t kKeyboardKey = 10;
// The evdev codes of the pointer's buttons, from the left one on.
constexpr uint32_t kFirstButton = 0x110;

// Stores the global's number through the data pointer, where AddFakeInput reads it after a round
// trip. libwayland keeps a pointer to the listener, so it has to outlive the registry, as a
// constant at namespace scope does.
const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t) {
        if (std::strcmp(interface, kFakeInputInterface.name) == 0)
            *static_cast<uint32_t*>(data) = name;
    },
    [](void*, wl_registry*, uint32_t) {},
};

// The test's own executable, as KWin finds a client's.
std::string OwnExecutable() {
    // With an error_code this does not throw: on failure the path is empty, and so is the desktop
    // entry's Exec line.
    std::error_code failed;
    return std::filesystem::read_symlink("/proc/self/exe", failed).string();
}

// An entry { key: boolean } of an a{sv} being written.
void AppendBooleanOption(DBusMessageIter* array, const char* key, bool value) {
    DBusMessageIter entry, variant;
    // D-Bus reads a boolean through a pointer to its own 32-bit type, so the address of a C++ bool
    // would not do.
    dbus_bool_t flag = value;
    dbus_message_iter_open_container(array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &flag);
    // Containers are closed from the inside out, the variant before the entry that holds it.
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(array, &entry);
}

// The unsigned entries of the a{sv} that `reply` starts with.
void ReadUnsignedResults(DBusMessage* reply, uint32_t* width, uint32_t* height, uint32_t* stride,
                         uint32_t* format) {
    DBusMessageIter iter, array;
    if (!dbus_message_iter_init(reply, &iter) ||
        dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return;
    for (dbus_message_iter_recurse(&iter, &array);
         dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&array)) {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse(&array, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        // Reading a value of another type into a uint32_t could write past it, so such entries are
        // passed over. A key that never comes leaves the caller's value as it was.
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_UINT32)
            continue;
        uint32_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        if (std::strcmp(key, "width") == 0)
            *width = value;
        else if (std::strcmp(key, "height") == 0)
            *height = value;
        else if (std::strcmp(key, "stride") == 0)
            *stride = value;
        else if (std::strcmp(key, "format") == 0)
            *format = value;
    }
}

// All that comes through `fd` until its writer closes it; false after `timeout`.
bool ReadAll(int fd, std::string* data, std::chrono::milliseconds timeout) {
    // One deadline covers the whole transfer: each poll gets only the time that is left, however
    // many chunks come.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char chunk[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p = {fd, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the check above decides whether
        // to give up.
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // Zero bytes mean that every copy of the writing end is closed, which is the only sign
        // that the data is complete.
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (n > 0)
            data->append(chunk, size_t(n));
    }
}

} // namespace

KWinCompositor::~KWinCompositor() {
    Stop();
}

bool KWinCompositor::Available() {
    return access(kKWin, X_OK) == 0 && PrivateSessionBus::Available();
}

// On failure, what was already set up stays until Stop, which the destructor calls as well.
bool KWinCompositor::Start(int width, int height, const std::string& scale,
                           const std::string& logDir, std::string* error) {
    // Comes first, because the runtime directory used below is the session's.
    if (!fSession.Prepare("kwin", logDir, error))
        return false;
    // A copy of the binary without its file capability (a copy carries no extended
    // attributes), and a desktop entry that lets the test's own executable use the
    // fake-input protocol.
    const std::string& runtime = fSession.RuntimeDir();
    const std::string program = runtime + "/kwin_wayland";
    const std::string applications = runtime + "/share/applications";
    std::error_code failed;
    std::filesystem::copy_file(kKWin, program, failed);
    std::filesystem::create_directories(applications, failed);
    {
        // The inner block closes the file, and so writes it out in full, before KWin is launched
        // and can look for it.
        std::ofstream entry(applications + "/atomarium-test-input.desktop");
        entry << "[Desktop Entry]\nType=Application\nName=Atomarium test input\nNoDisplay=true\n"
              << "Exec=" << OwnExecutable() << "\n"
              << "X-KDE-Wayland-Interfaces=" << kFakeInputInterface.name << "\n";
        if (!entry || failed) {
            *error = "cannot prepare KWin in " + runtime;
            return false;
        }
    }
    const std::string socket = "wayland-kwin";
    // The runtime directory's share comes first in XDG_DATA_DIRS, so that KWin finds the desktop
    // entry written above; /usr/share keeps the system's own data within reach.
    if (!fSession.Launch(program,
                         {"XDG_DATA_DIRS=" + runtime + "/share:/usr/share",
                          // Any program may take pictures of this compositor's output.
                          "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", "QT_QPA_PLATFORM"},
                         {"--virtual", "--width", std::to_string(width), "--height",
                          std::to_string(height), "--scale", scale, "--socket", socket,
                          "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
                         socket, error))
        return false;
    // Up once its screenshot interface on the bus answers, which needs the scene.
    const auto ready = [this] {
        // Failures are expected while KWin starts, so their messages are dropped. The owner check
        // comes first and spares a call to a name nobody holds yet.
        RgbImage shot;
        std::string ignored;
        return fSession.Bus().HasOwner("org.kde.KWin") && Screenshot(&shot, &ignored);
    };
    return fSession.WaitUntilUp(ready, error) && AddFakeInput(error);
}

bool KWinCompositor::AddFakeInput(std::string* error) {
    const std::string path = fSession.RuntimeDir() + "/" + fSession.Socket();
    fConnection = wl_display_connect(path.c_str());
    if (!fConnection) {
        *error = "cannot connect to " + path;
        return false;
    }
    uint32_t name = 0;
    wl_registry* registry = wl_display_get_registry(fConnection);
    // The listener writes into a local variable, so the registry has to be destroyed before this
    // function returns, as it is on both ways out below.
    wl_registry_add_listener(registry, &kRegistryListener, &name);
    // KWin announces its globals in answer to get_registry, so after one round trip a name of 0
    // means that the protocol is not offered.
    wl_display_roundtrip(fConnection);
    if (name == 0) {
        wl_registry_destroy(registry);
        *error = "KWin does not offer the test its fake-input protocol";
        return false;
    }
    fFakeInput = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kFakeInputInterface, 4));
    wl_registry_destroy(registry);
    // Has to precede the input requests. The round trip after it brings back a protocol error, if
    // there is one, as a negative result.
    wl_proxy_marshal(fFakeInput, kAuthenticate, "Atomarium tests", "drives the program under test");
    if (wl_display_roundtrip(fConnection) < 0) {
        *error = "KWin refused the fake input";
        return false;
    }
    return true;
}

void KWinCompositor::Stop() {
    // The proxy belongs to the connection and has to go before it; the session goes last, so the
    // connection is closed while KWin's session is still there. Clearing both pointers lets Stop
    // run again from the destructor.
    if (fFakeInput)
        wl_proxy_destroy(fFakeInput);
    fFakeInput = nullptr;
    if (fConnection)
        wl_display_disconnect(fConnection);
    fConnection = nullptr;
    fSession.Stop();
}

bool KWinCompositor::Flush() {
    // A round trip, so that KWin has handled the request before the test looks.
    return fConnection && wl_display_roundtrip(fConnection) >= 0;
}

bool KWinCompositor::MovePointer(double x, double y) {
    if (!fFakeInput)
        return false;
    // Wayland's fixed-point numbers count in 1/256 of a unit: 100.5 is sent as 25728.
    wl_proxy_marshal(fFakeInput, kPointerMotionAbsolute, wl_fixed_from_double(x),
                     wl_fixed_from_double(y));
    return Flush();
}

bool KWinCompositor::Button(int button, bool pressed) {
    if (!fFakeInput)
        return false;
    // Takes buttons in X's numbering, while evdev puts the right button before the middle one: 1
    // gives 0x110, 2 gives 0x112, and 3, like any other number, gives 0x111.
    const uint32_t code = kFirstButton + uint32_t(button == 1 ? 0 : button == 2 ? 2 : 1);
    wl_proxy_marshal(
        fFakeInput, kButton, code,
        uint32_t(pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED));
    return Flush();
}

bool KWinCompositor::Click(int button) {
    // If the press fails, no release is sent.
    return Button(button, true) && Button(button, false);
}

// The code goes out unchanged as an evdev one; an X keycode for the same key would be 8 higher.
bool KWinCompositor::Key(uint32_t evdevCode, bool pressed) {
    if (!fFakeInput)
        return false;
    wl_proxy_marshal(
        fFakeInput, kKeyboardKey, evdevCode,
        uint32_t(pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED));
    return Flush();
}

// Replaces *image only once the reply and the data have passed every check, so a failed call
// leaves the caller's picture alone.
bool KWinCompositor::Screenshot(RgbImage* image, std::string* error) {
    int pipeEnds[2];
    // Close-on-exec keeps both ends out of programs the test starts; a writing end inherited there
    // would keep ReadAll from ever seeing the end of the data.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = "pipe failed";
        return false;
    }
    DBusMessage* call =
        dbus_message_new_method_call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                     "org.kde.KWin.ScreenShot2", "CaptureActiveScreen");
    DBusMessageIter iter, options;
    dbus_message_iter_init_append(call, &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &options);
    // Asks for device pixels instead of scaled ones, to match pictures made at the output's scale,
    // and leaves the pointer out.
    AppendBooleanOption(&options, "native-resolution", true);
    AppendBooleanOption(&options, "include-cursor", false);
    dbus_message_iter_close_container(&iter, &options);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_UNIX_FD, &pipeEnds[1]);
    // The message holds a copy of the writing end; KWin's is the only one left.
    close(pipeEnds[1]);
    DBusMessage* reply = fSession.Bus().Call(call, error);
    if (!reply) {
        close(pipeEnds[0]);
        return false;
    }
    // The reply gives only the measures and the format; the pixels come through the pipe. Zeros
    // stand for entries the reply lacks and fail the checks below.
    uint32_t width = 0, height = 0, stride = 0, format = 0;
    ReadUnsignedResults(reply, &width, &height, &stride, &format);
    dbus_message_unref(reply);
    std::string data;
    const bool whole = ReadAll(pipeEnds[0], &data, std::chrono::seconds(10));
    close(pipeEnds[0]);
    // Guarantees that the loops below stay within the data. For 640x480 with a stride of 2560 that
    // takes 1228800 bytes; size_t keeps the product from overflowing 32 bits.
    if (!whole || width == 0 || stride < width * 4 || data.size() < size_t(stride) * height) {
        *error = "KWin's screenshot came short: " + std::to_string(data.size()) + " bytes for " +
                 std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    // QImage's formats: the 32-bit ones whose pixels are 0xAARRGGBB words (RGB32, ARGB32,
    // premultiplied) or bytes in the order R, G, B, A (RGBX8888, RGBA8888...).
    const bool wordOrder = format >= 4 && format <= 6;
    const bool byteOrder = format >= 16 && format <= 18;
    if (!wordOrder && !byteOrder) {
        *error = "KWin's screenshot has pixel format " + std::to_string(format);
        return false;
    }
    *image = RgbImage(int(width), int(height));
    for (uint32_t y = 0; y < height; y++) {
        // Rows are stepped by the stride, not by width * 4, since a row may end in padding.
        const uint8_t* row = reinterpret_cast<const uint8_t*>(data.data()) + size_t(y) * stride;
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t* p = row + x * 4;
            // On a little-endian machine the word 0xFF102030 lies in memory as 30 20 10 FF, so red
            // is the third byte. Alpha is dropped in both orders.
            if (wordOrder)
                image->SetPixel(int(x), int(y), p[2], p[1], p[0]);
            else
                image->SetPixel(int(x), int(y), p[0], p[1], p[2]);
        }
    }
    return true;
}
