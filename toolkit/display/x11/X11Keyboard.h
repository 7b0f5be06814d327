#pragma once

#include "toolkit/support/SupportDefs.h"

#include <string>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

// The keyboard of an X connection through xkbcommon: the server's keymap and state,
// followed through XKB's notifications, turned into what a key event carries. Nothing
// is loaded before the first key: the keymap on the first key event, the Compose table
// on the first key press. Used on the display thread only.
class X11Keyboard {
public:
    explicit X11Keyboard(xcb_connection_t* connection);
    ~X11Keyboard();

    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // Loads the keymap if it is not loaded yet; false when the server has no XKB.
    bool Ready();

    // XKB's events arrive with this response type (0 until Ready).
    uint8 EventBase() const { return fEventBase; }
    void HandleXkbEvent(const void* event);

    struct Key {
        std::string bytes; // the key's text, or a key byte (B_TAB...); empty: nothing to send
        char latin = 0;    // see DisplayEvent::latin
    };
    // A key press of `keycode` with the core modifier `state` of the event. Feeds the
    // Compose state: the keys of an unfinished sequence give empty bytes.
    Key Press(uint32 keycode, uint16 state);

    // The toolkit's modifier bits for a core event state.
    static uint32 Modifiers(uint16 state);

private:
    void LoadKeymap();
    char LatinOf(uint32 keycode);
    bool LoadCompose();

    xcb_connection_t* fConnection;
    xkb_context* fContext = nullptr;
    xkb_keymap* fKeymap = nullptr;
    xkb_state* fState = nullptr;
    xkb_keymap* fUsKeymap = nullptr; // for the Latin letter of keys of other layouts
    bool fUsTried = false;
    xkb_compose_table* fComposeTable = nullptr;
    xkb_compose_state* fCompose = nullptr;
    bool fComposeTried = false;
    int32 fDevice = -1;
    uint8 fEventBase = 0;
    bool fTried = false;
    bool fReady = false;
};
