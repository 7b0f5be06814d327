#include "tests/soak/KWinDesktopTarget.h"

#include "tests/e2e/ShotTool.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// xkbcommon counts key codes from 8 on, evdev from 0.
constexpr uint32_t kEvdevOffset = 8;

// The modifiers a soak key name holds, by evdev code.
uint32_t ModifierCode(const std::string& name) {
    if (name == "ctrl")
        return KEY_LEFTCTRL;
    if (name == "shift")
        return KEY_LEFTSHIFT;
    if (name == "alt")
        return KEY_LEFTALT;
    if (name == "super")
        return KEY_LEFTMETA;
    return 0;
}

// The next code point of UTF-8 `text` from `at`, which it moves past it; 0 for a broken one.
uint32_t NextCodePoint(const std::string& text, size_t* at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(*at);
    const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
    uint32_t point = length == 1 ? lead : lead & (0x3f >> (length - 1));
    for (int i = 1; i < length; i++) {
        if (*at + i >= text.size())
            return (*at = text.size()), 0;
        point = (point << 6) | (byte(*at + i) & 0x3f);
    }
    *at += size_t(length);
    return point;
}

} // namespace

KWinDesktopTarget::KWinDesktopTarget() {
    // Which key gives each keysym of the "us" layout, on its first level or with Shift.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap =
        context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (keymap) {
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap);
             key <= xkb_keymap_max_keycode(keymap); key++)
            for (xkb_level_index_t level = 0; level < 2; level++) {
                const xkb_keysym_t* syms = nullptr;
                if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms) == 1 &&
                    key > kEvdevOffset && !fKeys.count(syms[0]))
                    fKeys[syms[0]] = {key - kEvdevOffset, level == 1};
            }
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

std::string KWinDesktopTarget::Missing() const {
    if (!KWinCompositor::Available())
        return "kwin-wayland";
    if (!ShellCommand::Have("wl-copy") || !ShellCommand::Have("wl-paste"))
        return "wl-clipboard";
    if (!ShellCommand::Have("weston-flower"))
        return "weston (its demo clients)";
    return "";
}

bool KWinDesktopTarget::StartServers(const std::string& dir, std::vector<std::string>* settings,
                                     std::string* error) {
    fDir = dir;
    if (!fKWin.Start(ShotTool::kScreenWidth, ShotTool::kScreenHeight, "1", dir, error))
        return false;
    // Off the window while it is looked for.
    fKWin.MovePointer(ShotTool::kScreenWidth - 1, ShotTool::kScreenHeight - 1);
    *settings = fKWin.ClientSettings();
    return true;
}

void KWinDesktopTarget::Stop() {
    fApp.Kill();
    fKWin.Stop();
}

bool KWinDesktopTarget::MovePointer(int x, int y) {
    // The middle of the pixel.
    return fKWin.MovePointer(fLeft + x + 0.5, fTop + y + 0.5);
}

bool KWinDesktopTarget::Button(int button, bool press) {
    return fKWin.Button(button, press);
}

bool KWinDesktopTarget::Stroke(LayoutKey key, const std::vector<uint32_t>& held) {
    std::vector<uint32_t> modifiers = held;
    if (key.shifted)
        modifiers.push_back(KEY_LEFTSHIFT);
    bool done = true;
    for (uint32_t m : modifiers)
        done = fKWin.Key(m, true) && done;
    done = fKWin.Key(key.code, true) && fKWin.Key(key.code, false) && done;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        done = fKWin.Key(*it, false) && done;
    return done;
}

bool KWinDesktopTarget::Key(const std::string& name) {
    const std::string key = XdotoolKey(name);
    std::vector<uint32_t> held;
    size_t from = 0;
    for (size_t plus = key.find('+'); plus != std::string::npos; plus = key.find('+', from)) {
        if (const uint32_t code = ModifierCode(key.substr(from, plus - from)))
            held.push_back(code);
        from = plus + 1;
    }
    const xkb_keysym_t sym =
        xkb_keysym_from_name(key.substr(from).c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    auto found = fKeys.find(sym);
    if (found == fKeys.end())
        return false;
    // A key named with Shift is that key with Shift held, whichever level it names.
    LayoutKey stroke = found->second;
    stroke.shifted = stroke.shifted && held.empty();
    return Stroke(stroke, held);
}

bool KWinDesktopTarget::TypePiece(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        auto found = fKeys.find(xkb_utf32_to_keysym(NextCodePoint(text, &at)));
        // What the layout cannot type is left out, as a user of it could not type it.
        if (found != fKeys.end() && !Stroke(found->second, {}))
            return false;
    }
    return true;
}

bool KWinDesktopTarget::Screenshot(RgbImage* image, std::string* error) {
    return fKWin.Screenshot(image, error);
}

bool KWinDesktopTarget::OfferClipboard(const std::string& text, std::string* error) {
    return OfferWithWlCopy([this](const std::string& c) { return fKWin.Client(c); }, fDir, text,
                           error);
}

std::optional<std::string> KWinDesktopTarget::ReadClipboard() {
    return ReadWithWlPaste([this](const std::string& c) { return fKWin.Client(c); });
}

bool KWinDesktopTarget::FocusAway(int ms, std::string* error) {
    // Another client's window takes the focus while it is there; KWin gives it back to
    // the program's when it goes.
    AppProcess other;
    if (!other.Start("/usr/bin/weston-flower", fKWin.ClientSettings(), fDir + "flower.log", error))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + ms));
    other.Kill();
    return true;
}
