/*
 * Runs a headless sway for a test and plays its user. Start writes a configuration, launches sway,
 * finds its two sockets in the runtime directory and then connects as a Wayland client to create
 * the virtual devices. After that, control takes three ways: swaymsg over the IPC socket for
 * commands, queries, pointer moves and buttons; the held connection for scrolling; and client
 * programs for keys and pictures. The devices last only as long as that connection, so it stays
 * open until Stop.
 */
#include "tests/wayland/SwayCompositor.h"

#include "tests/e2e/ScratchDirectory.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

const char* const kSway = "/usr/bin/sway";
const char* const kSetpriv = "/usr/bin/setpriv";
// Who sway runs as when the test runs as root.
constexpr uid_t kUnprivileged = 65534;

// The two virtual-device protocols sway offers, described here by hand: the fixture makes
// two objects with them and sends a few requests, which needs their requests in order
// and nothing else.
extern const wl_interface kVirtualPointerInterface;
extern const wl_interface kVirtualKeyboardInterface;

// libwayland looks up one type per argument, so this needs as many entries as the longest message
// using it has arguments: the five of motion_absolute.
const wl_interface* const kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
// The entries follow the signature "?on": the seat is the object argument, the pointer the new id.
const wl_interface* const kNewPointerTypes[] = {&wl_seat_interface, &kVirtualPointerInterface};
const wl_interface* const kNewKeyboardTypes[] = {&wl_seat_interface, &kVirtualKeyboardInterface};

// A request's opcode is its index in its array, so entries must keep the protocol's order even
// when the fixture does not send them.
const wl_message kPointerManagerRequests[] = {
    {"create_virtual_pointer", "?on", const_cast<const wl_interface**>(kNewPointerTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
// After the name come the version, the number of requests and the number of events. The request
// count must match the array's length.
const wl_interface kPointerManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2,
                                               kPointerManagerRequests,           0, nullptr};

// In the signatures u is an unsigned integer, i a signed one, f a fixed-point number, o an object,
// n a new id and h a file descriptor. The arguments given to wl_proxy_marshal are variadic, so the
// compiler does not check them against these letters.
const wl_message kPointerRequests[] = {
    {"motion", "uff", const_cast<const wl_interface**>(kNoTypes)},
    {"motion_absolute", "uuuuu", const_cast<const wl_interface**>(kNoTypes)},
    {"button", "uuu", const_cast<const wl_interface**>(kNoTypes)},
    {"axis", "uuf", const_cast<const wl_interface**>(kNoTypes)},
    {"frame", "", const_cast<const wl_interface**>(kNoTypes)},
    {"axis_source", "u", const_cast<const wl_interface**>(kNoTypes)},
    {"axis_stop", "uu", const_cast<const wl_interface**>(kNoTypes)},
    {"axis_discrete", "uufi", const_cast<const wl_interface**>(kNoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_interface kVirtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                               kPointerRequests,          0, nullptr};
// Opcodes, which are indexes into the request arrays above: axis is the fourth entry of
// kPointerRequests, hence 3. They have to change together with the arrays.
constexpr uint32_t kPointerManagerCreate = 0;
constexpr uint32_t kPointerManagerDestroy = 1;
constexpr uint32_t kPointerAxis = 3;
constexpr uint32_t kPointerFrame = 4;
constexpr uint32_t kPointerAxisSource = 5;
constexpr uint32_t kPointerAxisDiscrete = 7;
constexpr uint32_t kPointerDestroy = 8;
constexpr uint32_t kAxisVertical = 0;
constexpr uint32_t kSourceWheel = 0, kSourceFinger = 1;

const wl_message kKeyboardManagerRequests[] = {
    {"create_virtual_keyboard", "on", const_cast<const wl_interface**>(kNewKeyboardTypes)},
};
const wl_interface kKeyboardManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                                kKeyboardManagerRequests,          0, nullptr};

// The keymap travels as a format, a file descriptor and a size in bytes.
const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", const_cast<const wl_interface**>(kNoTypes)},
    {"key", "uuu", const_cast<const wl_interface**>(kNoTypes)},
    {"modifiers", "uuuu", const_cast<const wl_interface**>(kNoTypes)},
    {"destroy", "", const_cast<const wl_interface**>(kNoTypes)},
};
const wl_interface kVirtualKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4,
                                                kKeyboardRequests,         0, nullptr};
constexpr uint32_t kKeyboardManagerCreate = 0;
constexpr uint32_t kKeyboardKeymap = 0;
constexpr uint32_t kKeyboardDestroy = 3;
constexpr uint32_t kKeymapFormatXkbV1 = 1;

// The registry's numeric names of the globals the fixture binds; 0 means not announced.
struct Globals {
    uint32_t pointerManager = 0, keyboardManager = 0, seat = 0;
};

// Filled during the first roundtrip in AddInputDevices. The first seat is kept if there are
// several, and removals are ignored because the names are used right away.
const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t) {
        Globals* globals = static_cast<Globals*>(data);
        if (std::strcmp(interface, kPointerManagerInterface.name) == 0)
            globals->pointerManager = name;
        else if (std::strcmp(interface, kKeyboardManagerInterface.name) == 0)
            globals->keyboardManager = name;
        else if (std::strcmp(interface, "wl_seat") == 0 && globals->seat == 0)
            globals->seat = name;
    },
    [](void*, wl_registry*, uint32_t) {},
};

// The "us" layout as a keymap the keyboard can send, in a file of its own; -1 when
// xkbcommon cannot make it.
int UsKeymap(uint32_t* size) {
    // Without this flag the XKB_DEFAULT_ variables of the test's environment could change the
    // layout.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return -1;
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    int fd = -1;
    if (text) {
        *size = uint32_t(std::strlen(text) + 1);
        // The size counts the terminating null, so a text of 10 characters is written as 11 bytes.
        // The caller owns the descriptor and closes it.
        fd = memfd_create("atomarium-test-keymap", MFD_CLOEXEC);
        // A short write counts as a failure, since a cut-off keymap would not parse.
        if (fd >= 0 && write(fd, text, *size) != ssize_t(*size)) {
            close(fd);
            fd = -1;
        }
        free(text);
    }
    // Unref does nothing on null, so this also serves when the keymap could not be made.
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}

} // namespace

SwayCompositor::~SwayCompositor() {
    Stop();
}

bool SwayCompositor::Available() {
    for (const char* tool : {"sway", "swaymsg", "grim", "wtype"})
        if (!ShellCommand::Have(tool))
            return false;
    // As root, Start launches sway through setpriv at this very path, so it must be there and
    // executable.
    return getuid() != 0 || access(kSetpriv, X_OK) == 0;
}

// The steps run in a fixed order: directory, configuration, ownership, process, sockets, devices.
// A step that fails returns at once and leaves what was made so far to Stop or the destructor.
bool SwayCompositor::Start(int width, int height, int scale, const std::string& config,
                           const std::string& logPath, std::string* error) {
    // A socket's path must fit a socket address, so the directory is short. The user
    // sway runs as when the test is root must reach it, which the test's own temporary
    // directory may not let it.
    const bool root = getuid() == 0;
    fRuntimeDir =
        ScratchDirectory::Make("atomarium-sway", root ? "/tmp/" : ScratchDirectory::ShortBase());
    if (fRuntimeDir.empty()) {
        *error = std::string("mkdtemp failed: ") + std::strerror(errno);
        return false;
    }
    // Drops the trailing '/', since the paths built from this add their own.
    fRuntimeDir.pop_back();
    const std::string configPath = fRuntimeDir + "/config";
    {
        // The block closes the stream, which writes out its buffer, before sway starts and reads
        // the file. The mode is in device pixels: 800 x 600 at scale 2 asks for 1600x1200, which
        // sway shows as 800 x 600 logical pixels. The caller's lines come last, so they can change
        // the settings before them.
        std::ofstream out(configPath);
        // Nothing that starts another program: no bar, no Xwayland, no message bar for
        // mistakes in the configuration (the log has them).
        out << "xwayland disable\n"
            << "swaynag_command -\n"
            << "output HEADLESS-1 mode " << width * scale << "x" << height * scale
            << " position 0 0 scale " << scale << "\n"
            << "focus_follows_mouse yes\n"
            << config << "\n";
        if (!out) {
            *error = "cannot write " + configPath;
            return false;
        }
    }
    // The unprivileged user must own the directory to create its sockets there, and must be able
    // to read the configuration once the mode below shuts others out.
    if (root && (chown(fRuntimeDir.c_str(), kUnprivileged, kUnprivileged) != 0 ||
                 chown(configPath.c_str(), kUnprivileged, kUnprivileged) != 0)) {
        *error = std::string("chown failed: ") + std::strerror(errno);
        return false;
    }
    // Only the owner gets in, as is required of an XDG runtime directory. A test run by root still
    // reaches the sockets, because root is not bound by the mode.
    chmod(fRuntimeDir.c_str(), 0700);

    // Its whole environment is the fixture's: nothing leads it to the user's session.
    std::vector<std::string> settings = {
        "XDG_RUNTIME_DIR=" + fRuntimeDir,
        "HOME=" + fRuntimeDir,
        "XDG_CONFIG_HOME=" + fRuntimeDir,
        "WLR_BACKENDS=headless",
        "WLR_RENDERER=pixman",
        "WLR_LIBINPUT_NO_DEVICES=1",
        "DISPLAY",
        "WAYLAND_DISPLAY",
        "WAYLAND_SOCKET",
        "SWAYSOCK",
        "I3SOCK",
        "DBUS_SESSION_BUS_ADDRESS",
        "XDG_SESSION_TYPE",
        "XDG_CURRENT_DESKTOP",
    };
    std::vector<std::string> arguments = {"-c", configPath};
    std::string program = kSway;
    if (root) {
        // Changing the user clears the parent-death signal, so setpriv sets it again.
        program = kSetpriv;
        // These go in front of "-c", giving: setpriv, its options, sway's path, then sway's own
        // arguments. setpriv replaces itself with sway, so the process held in fSway is sway
        // itself.
        arguments.insert(arguments.begin(), {"--reuid=" + std::to_string(kUnprivileged),
                                             "--regid=" + std::to_string(kUnprivileged),
                                             "--clear-groups", "--pdeathsig", "SIGKILL", kSway});
    }
    if (!fSway.Start(program, settings, logPath, error, arguments))
        return false;
    // The devices need the Wayland socket's name, which WaitUntilUp finds.
    return WaitUntilUp(logPath, error) && AddInputDevices(error);
}

// Polls every 10 ms for up to 15 s, first for both sockets and then for an answer that names the
// output. The names are found by looking, because sway picks them itself.
bool SwayCompositor::WaitUntilUp(const std::string& logPath, std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Checked in every round, so that a sway that quits over a bad start fails the test right
        // away.
        if (fSway.WaitForExit(std::chrono::milliseconds(0), &status)) {
            *error = "sway ended at start-up (see " + logPath + ")";
            return false;
        }
        // Both sockets are made before sway reads its configuration; the output's size
        // answering over IPC says it is done.
        if (fSocket.empty() || fIpcSocket.empty()) {
            // Only sockets count, which leaves out the lock file beside the Wayland one:
            // "wayland-1" is taken and "wayland-1.lock" is not. The Wayland socket is kept as a
            // bare name, for WAYLAND_DISPLAY, and the IPC socket as a whole path, for swaymsg.
            for (const auto& entry : std::filesystem::directory_iterator(fRuntimeDir)) {
                const std::string name = entry.path().filename().string();
                if (!entry.is_socket())
                    continue;
                if (name.rfind("wayland-", 0) == 0)
                    fSocket = name;
                else if (name.rfind("sway-ipc.", 0) == 0)
                    fIpcSocket = entry.path().string();
            }
        }
        if (!fSocket.empty() && !fIpcSocket.empty()) {
            const ShellCommand::Result outputs = Query("get_outputs");
            if (outputs.status == 0 && outputs.output.find("\"HEADLESS-1\"") != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "sway did not answer within 15 s (see " + logPath + ")";
    return false;
}

// Binds the seat and the two device managers, creates one pointer and one keyboard, gives the
// keyboard its keymap, and then asks sway whether the seat has both. What exists when a step fails
// is released by RemoveInputDevices, which checks each object.
bool SwayCompositor::AddInputDevices(std::string* error) {
    const std::string path = fRuntimeDir + "/" + fSocket;
    // An absolute path is used as it is, without the XDG_RUNTIME_DIR of the test's own
    // environment.
    fConnection = wl_display_connect(path.c_str());
    if (!fConnection) {
        *error = "cannot connect to " + path;
        return false;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(fConnection);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    // sway announces its globals before it answers the roundtrip, so the names are complete when
    // this returns.
    wl_display_roundtrip(fConnection);
    if (!globals.pointerManager || !globals.keyboardManager || !globals.seat) {
        wl_registry_destroy(registry);
        *error = "sway offers no virtual pointer, virtual keyboard or seat";
        return false;
    }
    fSeat = static_cast<wl_proxy*>(wl_registry_bind(registry, globals.seat, &wl_seat_interface, 1));
    fPointerManager = static_cast<wl_proxy*>(
        wl_registry_bind(registry, globals.pointerManager, &kPointerManagerInterface, 1));
    fKeyboardManager = static_cast<wl_proxy*>(
        wl_registry_bind(registry, globals.keyboardManager, &kKeyboardManagerInterface, 1));
    // The listener points at `globals` on this stack, so the registry must not outlive the
    // function. Objects already bound stay valid without it.
    wl_registry_destroy(registry);
    // The variadic arguments follow the signature "?on": the seat, then a null that holds the
    // place of the new id, which libwayland fills in.
    fPointer = wl_proxy_marshal_constructor(fPointerManager, kPointerManagerCreate,
                                            &kVirtualPointerInterface, fSeat, nullptr);
    fKeyboard = wl_proxy_marshal_constructor(fKeyboardManager, kKeyboardManagerCreate,
                                             &kVirtualKeyboardInterface, fSeat, nullptr);
    uint32_t size = 0;
    const int keymap = UsKeymap(&size);
    if (keymap < 0) {
        *error = "xkbcommon cannot make the us keymap";
        return false;
    }
    wl_proxy_marshal(fKeyboard, kKeyboardKeymap, kKeymapFormatXkbV1, keymap, size);
    // libwayland duplicates a descriptor when it marshals the request, so the fixture's own can be
    // closed before anything is sent.
    close(keymap);
    // Sends the requests and waits until sway has handled them; a protocol error shows here as a
    // negative result. The query below relies on this, as it goes through the other socket and
    // could otherwise be answered first.
    if (wl_display_roundtrip(fConnection) < 0) {
        *error = "sway refused the virtual devices";
        return false;
    }
    // The seat offers clients a pointer and a keyboard from now on (capabilities 3).
    const ShellCommand::Result seats = Query("get_seats");
    // Capabilities are bits, 1 for a pointer and 2 for a keyboard, so 3 means both. A failed query
    // lacks this text too and ends here as well.
    if (seats.output.find("\"capabilities\": 3") == std::string::npos) {
        *error = "the seat has no pointer and keyboard:\n" + seats.output;
        return false;
    }
    return true;
}

// For an object with a destructor request, the marshal tells sway and wl_proxy_destroy then frees
// the client's side. The devices go before the managers that made them. Null checks allow for a
// set-up that stopped half way.
void SwayCompositor::RemoveInputDevices() {
    if (fPointer) {
        wl_proxy_marshal(fPointer, kPointerDestroy);
        wl_proxy_destroy(fPointer);
    }
    if (fKeyboard) {
        wl_proxy_marshal(fKeyboard, kKeyboardDestroy);
        wl_proxy_destroy(fKeyboard);
    }
    if (fPointerManager) {
        wl_proxy_marshal(fPointerManager, kPointerManagerDestroy);
        wl_proxy_destroy(fPointerManager);
    }
    // The keyboard's manager has no destructor request.
    if (fKeyboardManager)
        wl_proxy_destroy(fKeyboardManager);
    // The seat was bound at version 1, which has no release request, so only the client's side is
    // freed.
    if (fSeat)
        wl_proxy_destroy(fSeat);
    // With these null a second call does nothing, and Scroll refuses instead of using a freed
    // object.
    fPointer = fKeyboard = fPointerManager = fKeyboardManager = fSeat = nullptr;
    if (fConnection) {
        // Disconnecting does not send what is still buffered, so the destroy requests need this
        // flush to reach sway.
        wl_display_flush(fConnection);
        wl_display_disconnect(fConnection);
        fConnection = nullptr;
    }
}

// The devices are released while sway can still read the requests; the directory goes last, after
// the process that uses it. The socket names must be cleared too, because WaitUntilUp searches
// only while one of them is empty and would otherwise keep the old ones on a new Start.
void SwayCompositor::Stop() {
    RemoveInputDevices();
    fSway.Kill();
    fSocket.clear();
    fIpcSocket.clear();
    if (!fRuntimeDir.empty()) {
        ScratchDirectory::Remove(fRuntimeDir);
        fRuntimeDir.clear();
    }
}

std::vector<std::string> SwayCompositor::ClientSettings() const {
    return {"WAYLAND_DISPLAY=" + fSocket, "XDG_RUNTIME_DIR=" + fRuntimeDir,
            "SWAYSOCK=" + fIpcSocket, "DISPLAY", "WAYLAND_SOCKET"};
}

ShellCommand::Result SwayCompositor::Client(const std::string& command) const {
    return ShellCommand::RunWith(ClientSettings(), command);
}

ShellCommand::Result SwayCompositor::Command(const std::string& command) const {
    // The "--" ends swaymsg's own options, so that a dash in the command is not read as one.
    // Quoting keeps the command a single shell word, and -s names the socket without relying on
    // SWAYSOCK.
    return ShellCommand::Run("swaymsg -s " + ShellCommand::Quote(fIpcSocket) + " -- " +
                             ShellCommand::Quote(command));
}

ShellCommand::Result SwayCompositor::Query(const std::string& type) const {
    // -r asks for raw JSON instead of swaymsg's readable summary.
    return ShellCommand::Run("swaymsg -r -s " + ShellCommand::Quote(fIpcSocket) + " -t " +
                             ShellCommand::Quote(type));
}

bool SwayCompositor::MovePointer(int x, int y) const {
    // The "-" stands for the current seat, so its name is not needed: 10, 20 becomes "seat -
    // cursor set 10 20".
    return Command("seat - cursor set " + std::to_string(x) + " " + std::to_string(y)).status == 0;
}

bool SwayCompositor::PressButton(int button) const {
    // The button stays down until ReleaseButton, so a drag is a press, some moves and a release.
    return Command("seat - cursor press button" + std::to_string(button)).status == 0;
}

bool SwayCompositor::ReleaseButton(int button) const {
    return Command("seat - cursor release button" + std::to_string(button)).status == 0;
}

bool SwayCompositor::Click(int button) const {
    // The release is not sent when the press failed.
    return PressButton(button) && ReleaseButton(button);
}

// Sends one frame: the source, the movement, then the end of the frame. Scroll(15, 1) sends a
// wheel source and an axis_discrete of 15.0 with 1 notch; Scroll(-10) sends a finger source and a
// plain axis of -10.0.
bool SwayCompositor::Scroll(double value, int notches) const {
    if (!fPointer)
        return false;
    // Wayland event times are 32-bit milliseconds without a fixed starting point, so cutting the
    // clock down to its low bits is fine; it wraps about every 49.7 days.
    const uint32_t time = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    wl_proxy_marshal(fPointer, kPointerAxisSource, notches != 0 ? kSourceWheel : kSourceFinger);
    // axis_discrete carries both the distance and the notches, so it replaces the plain axis
    // request; sending both would scroll twice.
    if (notches != 0)
        wl_proxy_marshal(fPointer, kPointerAxisDiscrete, time, kAxisVertical,
                         wl_fixed_from_double(value), int32_t(notches));
    else
        wl_proxy_marshal(fPointer, kPointerAxis, time, kAxisVertical, wl_fixed_from_double(value));
    wl_proxy_marshal(fPointer, kPointerFrame);
    // Returns once sway has handled the frame, so a test can look for the effect from here on.
    return wl_display_roundtrip(fConnection) >= 0;
}

ShellCommand::Result SwayCompositor::Wtype(const std::string& arguments) const {
    // The arguments reach the shell as they are, so the caller quotes whatever the shell would
    // otherwise split or expand.
    return Client("wtype " + arguments);
}

bool SwayCompositor::Screenshot(RgbImage* image, std::string* error) const {
    // Each picture overwrites the one before, and the file goes with the directory in Stop.
    const std::string path = fRuntimeDir + "/shot.png";
    const ShellCommand::Result shot = Client("grim -t png -l 1 " + ShellCommand::Quote(path));
    if (shot.status != 0) {
        *error = "grim failed: " + shot.output;
        return false;
    }
    return RgbImage::ReadPng(path, image, error);
}
