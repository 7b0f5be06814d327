/*
 * Turns key events of an X connection into text, a Latin key letter and toolkit modifier bits,
 * using xkbcommon. Ready runs its set-up once, on demand: it selects the XKB notifications, then
 * loads a keymap and a state. HandleXkbEvent keeps that pair in step with the server, and Press
 * reads it. Press tries key bytes first, then shortcuts, then the Compose sequence, then plain
 * text. The Compose state carries over from one press to the next, so presses must arrive in the
 * order they were typed.
 */
#include "toolkit/display/x11/X11Keyboard.h"

#include "toolkit/display/XkbKeys.h"
#include "toolkit/support/InterfaceDefs.h"

#include <xcb/xcb.h>
// The XKB header uses a C++ keyword as a member name.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>

namespace {

// The XKB events that keep the keymap and the state in step with the server.
union XkbEvent {
    // These leading fields sit at the same place in the three events below, so the type and device
    // can be read before it is known which member applies.
    struct {
        uint8_t response_type;
        uint8_t xkbType;
        uint16_t sequence;
        xcb_timestamp_t time;
        uint8_t deviceID;
    } any;
    xcb_xkb_new_keyboard_notify_event_t newKeyboard;
    xcb_xkb_map_notify_event_t map;
    xcb_xkb_state_notify_event_t state;
};

// Empty when the keysym has no character. A positive result counts the terminating zero too, so
// the buffer is a complete C string.
std::string SymText(xkb_keysym_t sym) {
    char buffer[16] = {};
    if (xkb_keysym_to_utf8(sym, buffer, sizeof buffer) <= 0)
        return {};
    return buffer;
}

// Folds capitals to lower case and gives 0 for anything but a letter or digit: Q gives q, 7 stays
// 7, é gives 0.
char LatinFromKeysym(xkb_keysym_t sym) {
    const uint32 c = xkb_keysym_to_utf32(sym);
    if (c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return char(c);
    return 0;
}

// The locale whose Compose table applies: the first of LC_ALL, LC_CTYPE and LANG set.
const char* ComposeLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, so the next name is tried.
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

} // namespace

X11Keyboard::X11Keyboard(xcb_connection_t* connection) : fConnection(connection) {}

X11Keyboard::~X11Keyboard() {
    // Set-up can stop at any step and the Compose and US tables load later still, so any of these
    // may be null here.
    if (fCompose)
        xkb_compose_state_unref(fCompose);
    if (fComposeTable)
        xkb_compose_table_unref(fComposeTable);
    if (fState)
        xkb_state_unref(fState);
    if (fKeymap)
        xkb_keymap_unref(fKeymap);
    if (fUsKeymap)
        xkb_keymap_unref(fUsKeymap);
    if (fContext)
        xkb_context_unref(fContext);
}

bool X11Keyboard::Ready() {
    if (fTried)
        return fReady;
    // Set before the attempt, so a failed set-up is remembered and not repeated on each key.
    fTried = true;
    uint8 base = 0;
    if (!xkb_x11_setup_xkb_extension(
            fConnection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &base, nullptr))
        return false;
    fDevice = xkb_x11_get_core_keyboard_device_id(fConnection);
    fContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (fDevice < 0 || !fContext)
        return false;
    // Stored only once the device and the context exist; after an earlier failure EventBase stays
    // 0.
    fEventBase = base;

    const uint16 events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                          XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16 mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                            XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                            XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                            XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    const uint16 stateParts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
                              XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                              XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    // Selected before the keymap is read: a change that happens in between is then notified and
    // not missed.
    xcb_xkb_select_events_aux(fConnection, xcb_xkb_device_spec_t(fDevice), events, 0, 0, mapParts,
                              mapParts, &details);
    // Held keys repeat as presses without releases between them.
    xcb_discard_reply(fConnection, xcb_xkb_per_client_flags(
                                       fConnection, xcb_xkb_device_spec_t(fDevice),
                                       XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                       XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0)
                                       .sequence);
    LoadKeymap();
    // LoadKeymap sets the state and the keymap together, so the state alone tells whether both are
    // there.
    fReady = fState != nullptr;
    return fReady;
}

// Builds the new keymap and state completely before releasing the old ones. A failure at either
// step leaves the previous pair in use, and the two always match.
void X11Keyboard::LoadKeymap() {
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(fContext, fConnection, fDevice, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, fConnection, fDevice);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (fState)
        xkb_state_unref(fState);
    if (fKeymap)
        xkb_keymap_unref(fKeymap);
    fKeymap = keymap;
    fState = state;
}

void X11Keyboard::HandleXkbEvent(const void* raw) {
    const auto* event = static_cast<const XkbEvent*>(raw);
    // Before Ready succeeds there is no state to update, and events of other devices would mix
    // their modifiers into this one's.
    if (!fReady || event->any.deviceID != fDevice)
        return;
    switch (event->any.xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        // Other changes to the keyboard leave the keymap as it is; only a new range of keycodes
        // calls for a reload.
        if (event->newKeyboard.changed & XCB_XKB_NKN_DETAIL_KEYCODES)
            LoadKeymap();
        break;
    case XCB_XKB_MAP_NOTIFY:
        LoadKeymap();
        break;
    case XCB_XKB_STATE_NOTIFY:
        // The server's masks replace the whole modifier and layout state, so key presses are never
        // fed into fState themselves. Base, latched and locked parts stay separate because
        // xkbcommon combines them itself.
        xkb_state_update_mask(fState, event->state.baseMods, event->state.latchedMods,
                              event->state.lockedMods, xkb_layout_index_t(event->state.baseGroup),
                              xkb_layout_index_t(event->state.latchedGroup),
                              xkb_layout_index_t(event->state.lockedGroup));
        break;
    default:
        break;
    }
}

// Tries once and remembers the outcome. Without a table for the locale it returns false and Press
// goes on without Compose.
bool X11Keyboard::LoadCompose() {
    if (fComposeTried)
        return fCompose != nullptr;
    fComposeTried = true;
    fComposeTable =
        xkb_compose_table_new_from_locale(fContext, ComposeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (fComposeTable)
        fCompose = xkb_compose_state_new(fComposeTable, XKB_COMPOSE_STATE_NO_FLAGS);
    return fCompose != nullptr;
}

// Reads level 0, the unshifted symbol, in the layout now in effect for the key, so Shift does not
// change the result. A key that gives й there yields 0 at first and then q from the same keycode
// in the US keymap.
char X11Keyboard::LatinOf(uint32 keycode) {
    const xkb_layout_index_t layout = xkb_state_key_get_layout(fState, keycode);
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(fKeymap, keycode, layout, 0, &syms) > 0)
        if (char c = LatinFromKeysym(syms[0]))
            return c;
    // A key of another script: its meaning on the US layout, as other toolkits take it.
    if (!fUsTried) {
        // Marked before loading, so a US keymap that cannot be built is not tried again.
        fUsTried = true;
        xkb_rule_names names{};
        names.layout = "us";
        fUsKeymap = xkb_keymap_new_from_names(fContext, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    if (fUsKeymap && xkb_keymap_key_get_syms_by_level(fUsKeymap, keycode, 0, 0, &syms) > 0)
        return LatinFromKeysym(syms[0]);
    return 0;
}

X11Keyboard::Key X11Keyboard::Press(uint32 keycode, uint16 state) {
    Key key;
    if (!Ready())
        return key;
    // This symbol includes the effect of Shift and the layout, unlike the level 0 look-ups;
    // Compose needs it that way.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(fState, keycode);
    key.latin = LatinOf(keycode);
    // Returns before Compose is fed, so these keys neither advance nor cancel a sequence.
    if (const uint8 control = xkb_keys::ControlByte(sym)) {
        key.bytes = std::string(1, char(control));
        return key;
    }
    // Shortcuts bypass Compose too. Ctrl+Shift+C reads level 0 and gives "c", with Shift left to
    // the modifier bits.
    if (state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)) {
        // A shortcut carries the key's own character without the modifiers' effect (no
        // control code), lower-case as on the key.
        const xkb_layout_index_t layout = xkb_state_key_get_layout(fState, keycode);
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(fKeymap, keycode, layout, 0, &syms) > 0)
            key.bytes = SymText(syms[0]);
        return key;
    }
    if (LoadCompose()) {
        // Feeding a modifier's own keysym leaves the sequence unchanged, so Shift can be pressed
        // in the middle of one.
        xkb_compose_state_feed(fCompose, sym);
        switch (xkb_compose_state_get_status(fCompose)) {
        case XKB_COMPOSE_COMPOSING:
            return key;
        case XKB_COMPOSE_COMPOSED: {
            char buffer[64] = {};
            xkb_compose_state_get_utf8(fCompose, buffer, sizeof buffer);
            xkb_compose_state_reset(fCompose);
            key.bytes = buffer;
            // The text is no longer that of the last key: a dead acute followed by e gives é,
            // which the letter e would misdescribe.
            key.latin = 0;
            return key;
        }
        // The key that breaks a sequence is used up with it: it gives no text, and the reset lets
        // the next key start afresh.
        case XKB_COMPOSE_CANCELLED:
            xkb_compose_state_reset(fCompose);
            return key;
        case XKB_COMPOSE_NOTHING:
            break;
        }
    }
    char buffer[64] = {};
    if (xkb_state_key_get_utf8(fState, keycode, buffer, sizeof buffer) > 0) {
        // Unsigned, because the first byte of é is 0xC3, which a signed char would make negative
        // and the test below would drop.
        const unsigned char first = static_cast<unsigned char>(buffer[0]);
        // Control characters other than the key bytes above are no text.
        if (first >= 0x20 && first != 0x7f)
            key.bytes = buffer;
    }
    return key;
}

// Works from the event's own state and needs no keymap. Ctrl+Shift gives the shift, command and
// control bits.
uint32 X11Keyboard::Modifiers(uint16 state) {
    uint32 out = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        out |= B_SHIFT_KEY;
    // Ctrl is this desktop's shortcut key, so it sets the command bit as well as its own.
    if (state & XCB_MOD_MASK_CONTROL)
        out |= B_COMMAND_KEY | B_CONTROL_KEY;
    if (state & XCB_MOD_MASK_1)
        out |= B_OPTION_KEY;
    if (state & XCB_MOD_MASK_LOCK)
        out |= B_CAPS_LOCK;
    return out;
}
