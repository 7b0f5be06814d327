#pragma once

#include "toolkit/display/Display.h"

#include <xcb-imdkit/imclient.h>
#include <xcb/xcb.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// An X input method server (XIM) for the windows of one connection, through
// xcb-imdkit. It shares the display's connection and runs on the display thread: the
// display passes it every event first and the keys of a window whose focus view takes
// text. Where the server offers it, it composes on the spot: what it is composing comes
// back as TextPreedit for the toolkit to draw at the caret; else it shows that in a window
// of its own over the spot. What it finished comes as TextCommit, and the keys it does not
// want come back to be handled as if it had never seen them. Its candidate window is
// placed at the caret.
//
// Each window gets an input context when its focus view first takes text; a context has
// the server's focus while its window is the active one and its view takes text. When
// the server goes away, keys are handled directly again, the ones it had not answered yet
// first, so that nothing typed is lost; a server that comes back is connected to again.
class X11InputMethod {
public:
    struct Hooks {
        // A key event the server handed back, to be handled as the server's own.
        std::function<void(const xcb_key_press_event_t& event)> key;
        // A TextPreedit or TextCommit event for the window.
        std::function<void(NativeWindowId id, DisplayEvent text)> text;
    };

    // The server XMODIFIERS names ("@im=NAME"); empty when it names none, or "none".
    static std::string ServerName(const char* modifiers);

    // Starts looking for the server `name` on the connection; nothing waits for it.
    X11InputMethod(xcb_connection_t* connection, int screen, const std::string& name, Hooks hooks);
    ~X11InputMethod();

    X11InputMethod(const X11InputMethod&) = delete;
    X11InputMethod& operator=(const X11InputMethod&) = delete;

    // True when the event belonged to the input method's own conversation with the server.
    bool Filter(xcb_generic_event_t* event);
    // What window `id` (X window `xid`) offers; `scale` is its device pixels per logical one.
    void SetTextInput(NativeWindowId id, xcb_window_t xid, const DisplayTextInput& state,
                      PixelScale scale);
    // The desktop's scale changed: the spots move with it.
    void SetScale(PixelScale scale);
    // The window that has the keyboard (0: none of ours).
    void SetFocus(NativeWindowId id);
    void WindowGone(NativeWindowId id);
    // Hands a key press or release of window `id` to the server; false when the window's
    // keys do not go there now (the caller handles the key itself).
    bool Forward(NativeWindowId id, xcb_key_press_event_t* event);

    // Whether a server is connected, for tests.
    bool Connected() const { return fOpen; }

private:
    struct Context {
        xcb_window_t xid = 0;
        xcb_xic_t ic = 0;     // 0: none yet
        bool focused = false; // the server knows it has the focus
        int style = 0;        // which of the styles tried so far it is asked with
        bool failed = false;  // the server took none of them
        DisplayTextInput state;
        xcb_point_t spot{};     // where the candidate window goes, in device pixels
        xcb_point_t sentSpot{}; // what the server was last told
    };
    struct HeldKey {
        NativeWindowId id;
        xcb_key_press_event_t event;
    };

    static void Opened(xcb_xim_t* im, void* self);
    static void Created(xcb_xim_t* im, xcb_xic_t ic, void* self);
    static void Answered(xcb_xim_t* im, xcb_xic_t ic, void* self);
    static void Fenced(xcb_xim_t* im, xcb_xic_t ic, xcb_im_get_ic_values_reply_fr_t* reply,
                       void* self);
    static void HandedBack(xcb_xim_t* im, xcb_xic_t ic, xcb_key_press_event_t* event, void* self);
    static void Committed(xcb_xim_t* im, xcb_xic_t ic, uint32_t flag, char* text, uint32_t length,
                          uint32_t* keysyms, size_t keysymCount, void* self);
    static void PreeditStarted(xcb_xim_t* im, xcb_xic_t ic, void* self);
    static void PreeditDrawn(xcb_xim_t* im, xcb_xic_t ic, xcb_im_preedit_draw_fr_t* frame,
                             void* self);
    static void PreeditMoved(xcb_xim_t* im, xcb_xic_t ic, xcb_im_preedit_caret_fr_t* frame,
                             void* self);
    static void PreeditDone(xcb_xim_t* im, xcb_xic_t ic, void* self);
    static void Disconnected(xcb_xim_t* im, void* self);

    // Brings the server's focus for window `id` up to date, then sends what is due.
    void Apply(NativeWindowId id);
    // Sends the next request the windows need, one at a time: xcb-imdkit 1.0.4 sends
    // nothing it queued behind a request until another one is made, so a request never
    // waits behind another, and keys wait here, not there, while an answer is awaited.
    // With none awaited, the keys held meanwhile go on.
    void Pump();
    // Hands a key to the server and keeps it until the server has answered past it.
    bool Send(const Context& context, const HeldKey& key);
    // Asks the server something harmless after the keys just sent: it answers in order,
    // so its answer says it has dealt with them.
    void Fence(const Context& context);
    // The server answered a request made after every key in flight.
    void Answer();
    bool CreateContext(Context& context);
    void PlaceSpot(Context& context) const;
    NativeWindowId WindowOf(xcb_xic_t ic) const;
    // The server's text in UTF-8, whatever encoding was agreed.
    std::string ToUtf8(const char* text, size_t length) const;
    void ShowPreedit(NativeWindowId id);
    void EndPreedit();

    xcb_xim_t* fIm = nullptr;
    Hooks fHooks;
    bool fOpen = false;
    PixelScale fScale;
    bool fBusy = false;              // a request's answer is awaited
    NativeWindowId fCreatingFor = 0; // the window whose context is being made
    std::map<NativeWindowId, Context> fContexts;
    std::vector<xcb_xic_t> fDoomed; // contexts of windows that have gone
    std::deque<HeldKey> fHeld;
    // Keys the server has and has not answered past yet, oldest first: the ones replayed
    // if it goes away.
    std::deque<HeldKey> fInFlight;
    NativeWindowId fFocus = 0;
    // What the server is composing, in UTF-8, and its caret in characters.
    NativeWindowId fPreeditFor = 0;
    std::string fPreedit;
    uint32_t fPreeditCaret = 0;
};
