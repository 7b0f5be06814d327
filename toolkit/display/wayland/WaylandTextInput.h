#pragma once

#include "toolkit/display/Display.h"

#include <functional>
#include <map>
#include <string>

struct wl_seat;
struct wl_surface;
struct zwp_text_input_manager_v3;
struct zwp_text_input_v3;

// The seat's text input, for compositors that relay an input method to their clients
// (text-input-v3). The compositor tells which surface has the text-input focus (it
// follows the keyboard's); the display tells which window its keys go to and what
// each window's focus view offers. Input is enabled while the surface with the focus
// is that window's and its focus view takes text, with the caret as the place for the
// input method's candidates; it is disabled as soon as either stops being so.
//
// What the input method composes and finishes is handed on at each done event, in the
// order the protocol gives: a commit ends the preedit shown before it, then comes the
// text to insert, then the new preedit. The program sends no surrounding text, so the
// compositor never asks to delete any.
//
// Keys still come through wl_keyboard: the compositor gives the input method the keys
// it wants before the client sees them. Everything runs on the display thread.
class WaylandTextInput {
public:
    struct Client {
        // The window a surface of the program's belongs to; 0 for another surface.
        std::function<NativeWindowId(wl_surface*)> windowOf;
        // The text being composed in `window`, with the caret at byte `cursor` of it (-1:
        // hidden); an empty text ends composing.
        std::function<void(NativeWindowId window, const std::string& text, int32 cursor)> preedit;
        // Finished text for `window`, to insert as if typed.
        std::function<void(NativeWindowId window, const std::string& text)> commit;
        // After an event of the compositor's that may have called the two above.
        std::function<void()> deliver;
    };

    // The caret, in the surface's own (logical) coordinates.
    struct Caret {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Caret&) const = default;
    };

    WaylandTextInput(zwp_text_input_manager_v3* manager, wl_seat* seat, Client client);
    ~WaylandTextInput();

    WaylandTextInput(const WaylandTextInput&) = delete;
    WaylandTextInput& operator=(const WaylandTextInput&) = delete;

    // What the focus view of `window` offers: text input with the caret there, or not.
    // Another `field` is another text field, for which input is enabled anew.
    void SetWanted(NativeWindowId window, bool enabled, Caret caret, uint32 field = 0);
    // The window the program's keys go to (0: none).
    void SetActive(NativeWindowId window);
    // The window's surface has gone (hidden or destroyed); `forget` drops its wish too.
    void SurfaceGone(NativeWindowId window, bool forget);

private:
    struct Wish {
        bool enabled = false;
        Caret caret;
        uint32 field = 0;
    };

    static void Enter(void* data, zwp_text_input_v3*, wl_surface* surface);
    static void Leave(void* data, zwp_text_input_v3*, wl_surface* surface);
    static void PreeditString(void* data, zwp_text_input_v3*, const char* text, int32 begin,
                              int32 end);
    static void CommitString(void* data, zwp_text_input_v3*, const char* text);
    static void DeleteSurrounding(void* data, zwp_text_input_v3*, uint32 before, uint32 after);
    static void Done(void* data, zwp_text_input_v3*, uint32 serial);

    // What the events since the last done set, applied in the protocol's order.
    void Apply();
    // Enables, moves the caret or disables as the focus and the wishes now say.
    void Update();
    // The compositor's focus has left `fFocused`: input there ends, and its preedit.
    void LoseFocus();
    void Disable();
    void EndPreedit();

    zwp_text_input_v3* fTextInput = nullptr;
    Client fClient;
    std::map<NativeWindowId, Wish> fWishes;
    NativeWindowId fActive = 0;
    // The surface with the text-input focus, and the window it belongs to.
    wl_surface* fFocusSurface = nullptr;
    NativeWindowId fFocused = 0;
    // What the compositor was last told: input enabled for `fEnabledFor` with that caret.
    NativeWindowId fEnabledFor = 0;
    Caret fSentCaret;
    uint32 fSentField = 0;
    // The preedit the window shows now, and the state the events since the last done
    // have set.
    NativeWindowId fShownIn = 0;
    std::string fShown;
    int32 fShownCursor = -1;
    std::string fPendingPreedit;
    int32 fPendingCursor = -1;
    std::string fPendingCommit;
};
