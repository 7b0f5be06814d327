#pragma once

#include "toolkit/display/XkbKeyboard.h"
#include "toolkit/support/SupportDefs.h"

#include <string>

struct xcb_connection_t;

// The keyboard of an X connection: the server's keymap, followed through XKB's
// notifications, handed to the shared translator with each key press's state. Nothing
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

    // A key press of `keycode` as the translator makes it, in the state XKB's
    // notifications keep. Feeds the Compose state: the keys of an unfinished sequence
    // give empty bytes.
    XkbKeyboard::Press Press(uint32 keycode);

    // The toolkit's modifier bits for a core event state.
    static uint32 Modifiers(uint16 state);

private:
    void LoadKeymap();

    xcb_connection_t* fConnection;
    XkbKeyboard fTranslator;
    int32 fDevice = -1;
    uint8 fEventBase = 0;
    bool fTried = false;
    bool fReady = false;
};
