/*
 * Keeps a keymap and modifier state in step with the X server through XKB and turns key presses
 * into the shared translator's results. Setup runs once, in the first Ready call, which Press
 * makes itself: it selects the XKB events, then loads the keymap. After that HandleXkbEvent feeds
 * the server's reports into the translator, fetching a changed keymap whole and copying a changed
 * state in. A press is thus translated in the state last reported, not in one carried by the key
 * event.
 */
#include "toolkit/display/x11/X11Keyboard.h"

#include "toolkit/support/InterfaceDefs.h"

#include <xcb/xcb.h>
// The XKB header uses a C++ keyword as a member name.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// The XKB events that keep the keymap and the state in step with the server.
union XkbEvent {
    // XKB's events share one response type, so xkbType tells them apart; this common head is read
    // before one of the full layouts is chosen.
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

} // namespace

X11Keyboard::X11Keyboard(xcb_connection_t* connection) : fConnection(connection) {}

X11Keyboard::~X11Keyboard() = default;

bool X11Keyboard::Ready() {
    if (fTried)
        return fReady;
    // Set before the attempt, so a failure is remembered too and later calls return false without
    // asking the server again.
    fTried = true;
    uint8 base = 0;
    if (!xkb_x11_setup_xkb_extension(
            fConnection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &base, nullptr))
        return false;
    fDevice = xkb_x11_get_core_keyboard_device_id(fConnection);
    // The device id is -1 when the server gives none.
    if (fDevice < 0 || !fTranslator.Context())
        return false;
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
    // Selected before the keymap is loaded, so a change made during the load still arrives as an
    // event and leads to a reload.
    xcb_xkb_select_events_aux(fConnection, xcb_xkb_device_spec_t(fDevice), events, 0, 0, mapParts,
                              mapParts, &details);
    // Held keys repeat as presses without releases between them.
    xcb_discard_reply(fConnection, xcb_xkb_per_client_flags(
                                       fConnection, xcb_xkb_device_spec_t(fDevice),
                                       XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                       XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0)
                                       .sequence);
    LoadKeymap();
    fReady = fTranslator.HasKeymap();
    return fReady;
}

void X11Keyboard::LoadKeymap() {
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(fTranslator.Context(), fConnection, fDevice,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    // On failure the translator keeps the keymap it had; at the first load it has none, and Ready
    // stays false.
    if (!keymap)
        return;
    // The state is read from the server with the keymap, so a Caps Lock or group already on is
    // carried over.
    fTranslator.SetKeymap(keymap, xkb_x11_state_new_from_device(keymap, fConnection, fDevice));
}

void X11Keyboard::HandleXkbEvent(const void* raw) {
    const auto* event = static_cast<const XkbEvent*>(raw);
    // Events of other devices must not disturb the state kept for the core keyboard.
    if (!fReady || event->any.deviceID != fDevice)
        return;
    switch (event->any.xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        if (event->newKeyboard.changed & XCB_XKB_NKN_DETAIL_KEYCODES)
            LoadKeymap();
        break;
    case XCB_XKB_MAP_NOTIFY:
        LoadKeymap();
        break;
    case XCB_XKB_STATE_NOTIFY:
        fTranslator.UpdateModifiers(event->state.baseMods, event->state.latchedMods,
                                    event->state.lockedMods, uint32(event->state.baseGroup),
                                    uint32(event->state.latchedGroup),
                                    uint32(event->state.lockedGroup));
        break;
    default:
        break;
    }
}

XkbKeyboard::Press X11Keyboard::Press(uint32 keycode) {
    if (!Ready())
        return {};
    return fTranslator.KeyPressed(keycode);
}

// Tests the core protocol's bits: 0x0005 has Shift (1) and Control (4) set. Mod1, Lock and those
// two are passed on; pointer buttons and Mod2 to Mod5 are dropped.
uint32 X11Keyboard::Modifiers(uint16 state) {
    return XkbKeyboard::ModifierBits(state & XCB_MOD_MASK_SHIFT, state & XCB_MOD_MASK_CONTROL,
                                     state & XCB_MOD_MASK_1, state & XCB_MOD_MASK_LOCK);
}
