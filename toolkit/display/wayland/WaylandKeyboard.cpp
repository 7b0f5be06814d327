/*
 * Turns evdev key codes into text, a Latin shortcut character and a repeat flag by way of
 * xkbcommon. A keymap has to be set first: until then presses come back empty and modifier updates
 * are dropped. Each press is read against the modifier state last reported, so updates must be
 * applied in the order they arrive. A press is tried as a control key, then as a shortcut, then as
 * part of a Compose sequence, and last as plain text.
 */
#include "toolkit/display/wayland/WaylandKeyboard.h"

#include "toolkit/display/XkbKeys.h"
#include "toolkit/support/InterfaceDefs.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace {

// wl_keyboard sends evdev codes; xkb's codes for the same keys are 8 higher.
constexpr uint32 kEvdevOffset = 8;

// Lead byte first, then six bits in each following byte. U+20AC, for example, takes the three-byte
// branch: 0xe0 | 2, 0x80 | 2 and 0x80 | 0x2c give e2 82 ac.
std::string Utf8(uint32 codepoint) {
    char out[4];
    size_t n = 0;
    if (codepoint < 0x80) {
        out[n++] = char(codepoint);
    } else if (codepoint < 0x800) {
        out[n++] = char(0xc0 | (codepoint >> 6));
        out[n++] = char(0x80 | (codepoint & 0x3f));
    } else if (codepoint < 0x10000) {
        out[n++] = char(0xe0 | (codepoint >> 12));
        out[n++] = char(0x80 | ((codepoint >> 6) & 0x3f));
        out[n++] = char(0x80 | (codepoint & 0x3f));
    } else {
        out[n++] = char(0xf0 | (codepoint >> 18));
        out[n++] = char(0x80 | ((codepoint >> 12) & 0x3f));
        out[n++] = char(0x80 | ((codepoint >> 6) & 0x3f));
        out[n++] = char(0x80 | (codepoint & 0x3f));
    }
    return std::string(out, n);
}

// The lower-case ASCII character of a keysym, 0 when it is none.
char AsciiOf(xkb_keysym_t sym) {
    uint32 c = xkb_keysym_to_utf32(xkb_keysym_to_lower(sym));
    return c >= 0x20 && c < 0x7f ? char(c) : 0;
}

} // namespace

struct WaylandKeyboard::State {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    // A US keymap, made the first time a key has no Latin character in any layout of
    // the compositor's keymap.
    xkb_keymap* latinKeymap = nullptr;
    bool latinTried = false;
    xkb_compose_table* composeTable = nullptr;
    xkb_compose_state* compose = nullptr;
    bool composeTried = false;
    std::string composeLocale;

    // The unref functions accept null, so this also works when no keymap came or the Compose table
    // was not loaded.
    ~State() {
        xkb_compose_state_unref(compose);
        xkb_compose_table_unref(composeTable);
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        xkb_keymap_unref(latinKeymap);
        xkb_context_unref(context);
    }

    bool Active(const char* modifier) const {
        // The call returns -1 for a modifier the keymap lacks, hence the test for more than 0
        // instead of for non-zero.
        return state && xkb_state_mod_name_is_active(state, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
    }

    // Level 0 is the key without Shift. A key that yields no keysym there, or several, counts as
    // having no Latin character.
    static char LatinIn(xkb_keymap* map, xkb_keycode_t code, xkb_layout_index_t layout) {
        const xkb_keysym_t* syms = nullptr;
        int n = xkb_keymap_key_get_syms_by_level(map, code, layout, 0, &syms);
        return n == 1 ? AsciiOf(syms[0]) : 0;
    }

    void LoadCompose() {
        // Set before the attempt, so that a locale without a Compose table is looked up once and
        // not again at each press.
        composeTried = true;
        const char* locale = composeLocale.empty() ? nullptr : composeLocale.c_str();
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            if (locale)
                break;
            // The first variable that is set and not empty wins, the order in which the C library
            // picks the character locale.
            if (const char* value = std::getenv(name); value && *value)
                locale = value;
        }
        if (!locale)
            locale = "C";
        composeTable =
            xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (composeTable)
            compose = xkb_compose_state_new(composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
    }
};

WaylandKeyboard::WaylandKeyboard() : fState(std::make_unique<State>()) {
    fState->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
}

WaylandKeyboard::~WaylandKeyboard() = default;

bool WaylandKeyboard::SetKeymap(const std::string& keymapText) {
    if (!fState->context)
        return false;
    xkb_keymap* keymap =
        xkb_keymap_new_from_buffer(fState->context, keymapText.data(), keymapText.size(),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    // Keymap and state are both made before the old pair is released, so a failure at either step
    // leaves a matching pair in use.
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    xkb_state_unref(fState->state);
    xkb_keymap_unref(fState->keymap);
    fState->keymap = keymap;
    fState->state = state;
    // A sequence begun under the old keymap is dropped, so it cannot combine with keys of the new
    // one.
    if (fState->compose)
        xkb_compose_state_reset(fState->compose);
    return true;
}

bool WaylandKeyboard::HasKeymap() const {
    return fState->state != nullptr;
}

void WaylandKeyboard::UpdateModifiers(uint32 depressed, uint32 latched, uint32 locked,
                                      uint32 group) {
    // The group goes in as the locked layout, with the depressed and latched layouts at 0, because
    // the compositor reports one layout already worked out.
    if (fState->state)
        xkb_state_update_mask(fState->state, depressed, latched, locked, 0, 0, group);
}

uint32 WaylandKeyboard::Modifiers() const {
    uint32 out = 0;
    if (fState->Active(XKB_MOD_NAME_SHIFT))
        out |= B_SHIFT_KEY;
    // Ctrl is this desktop's shortcut key, so it sets the command bit as well as its own.
    if (fState->Active(XKB_MOD_NAME_CTRL))
        out |= B_COMMAND_KEY | B_CONTROL_KEY;
    if (fState->Active(XKB_MOD_NAME_ALT))
        out |= B_OPTION_KEY;
    if (fState->Active(XKB_MOD_NAME_CAPS))
        out |= B_CAPS_LOCK;
    return out;
}

char WaylandKeyboard::LatinCharacter(uint32 key) const {
    State& s = *fState;
    if (!s.state)
        return 0;
    // Evdev code 46, for example, is xkb key code 54.
    const xkb_keycode_t code = key + kEvdevOffset;
    // The layout in use first, so that a Latin layout of the user's own (Dvorak, say)
    // keeps its letters; then the keymap's other layouts; then US.
    const xkb_layout_index_t current = xkb_state_key_get_layout(s.state, code);
    if (current != XKB_LAYOUT_INVALID)
        if (char c = State::LatinIn(s.keymap, code, current))
            return c;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(s.keymap, code);
    for (xkb_layout_index_t l = 0; l < layouts; l++)
        if (char c = State::LatinIn(s.keymap, code, l))
            return c;
    if (!s.latinTried) {
        s.latinTried = true;
        xkb_rule_names names{};
        names.layout = "us";
        s.latinKeymap = xkb_keymap_new_from_names(s.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    return s.latinKeymap ? State::LatinIn(s.latinKeymap, code, 0) : 0;
}

void WaylandKeyboard::SetComposeLocale(const std::string& locale) {
    fState->composeLocale = locale;
}

WaylandKeyboard::Press WaylandKeyboard::KeyPressed(uint32 key) {
    State& s = *fState;
    Press press;
    if (!s.state)
        return press;
    const xkb_keycode_t code = key + kEvdevOffset;
    // Filled before the branches below, so that control keys, shortcuts and unfinished sequences
    // carry it too.
    press.latin = LatinCharacter(key);
    press.repeats = xkb_keymap_key_repeats(s.keymap, code) != 0;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(s.state, code);
    // Control keys return before the Compose state is fed, so they neither advance nor cancel a
    // sequence under way.
    if (uint8 byte = xkb_keys::ControlByte(sym)) {
        press.bytes = std::string(1, char(byte));
        return press;
    }
    const bool shortcut = s.Active(XKB_MOD_NAME_CTRL) || s.Active(XKB_MOD_NAME_ALT);
    if (shortcut) {
        // The key's own character, not the control code that xkb would make of it:
        // Ctrl+C carries "c", as the key messages of shortcuts always have.
        if (uint32 c = xkb_keysym_to_utf32(sym); c >= 0x20 && c != 0x7f)
            press.bytes = Utf8(c);
        return press;
    }
    if (!s.composeTried)
        s.LoadCompose();
    // Modifier keysyms are ignored by the feed, so pressing Shift in the middle of a sequence does
    // not break it.
    if (s.compose && xkb_compose_state_feed(s.compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(s.compose)) {
        case XKB_COMPOSE_COMPOSING:
        // The key that breaks a sequence is swallowed with it: it gives no text of its own, and
        // the next press starts afresh.
        case XKB_COMPOSE_CANCELLED:
            press.repeats = false;
            return press;
        case XKB_COMPOSE_COMPOSED: {
            char text[64];
            // The result is the full length even when the buffer is too small. A text of 64 bytes
            // or more is therefore dropped whole, not cut inside a character.
            int n = xkb_compose_state_get_utf8(s.compose, text, sizeof text);
            xkb_compose_state_reset(s.compose);
            if (n > 0 && size_t(n) < sizeof text)
                press.bytes.assign(text, size_t(n));
            press.repeats = false;
            return press;
        }
        case XKB_COMPOSE_NOTHING:
            break;
        }
    }
    char text[64];
    int n = xkb_state_key_get_utf8(s.state, code, text, sizeof text);
    // A lone control character or DEL is not text, so such a key leaves the bytes empty.
    if (n > 0 && size_t(n) < sizeof text && !(n == 1 && (uint8(text[0]) < 0x20 || text[0] == 0x7f)))
        press.bytes.assign(text, size_t(n));
    return press;
}
