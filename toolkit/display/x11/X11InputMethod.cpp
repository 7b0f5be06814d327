#include "toolkit/display/x11/X11InputMethod.h"

#include "toolkit/kernel/LoadedLibrary.h"

#include <xcb-imdkit/encoding.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The styles asked for, best first: the program draws what is being composed (on the
// spot), else the server shows it in a window of its own over the spot, else wherever it
// likes.
constexpr uint32_t kStyles[] = {
    XCB_IM_PreeditCallbacks | XCB_IM_StatusNothing,
    XCB_IM_PreeditPosition | XCB_IM_StatusNothing,
    XCB_IM_PreeditNothing | XCB_IM_StatusNothing,
};
// A preedit draw without a string deletes only.
constexpr uint32_t kNoString = 1;
// The caret direction that gives an absolute position.
constexpr uint32_t kAbsolutePosition = 10;

// The byte offset of character `index` of a UTF-8 text, or its end.
size_t ByteOffset(const std::string& text, uint32_t index) {
    size_t at = 0;
    for (uint32_t i = 0; i < index && at < text.size(); ++i) {
        ++at;
        while (at < text.size() && (uint8_t(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

uint32_t CharacterCount(const std::string& text) {
    return uint32_t(std::count_if(text.begin(), text.end(),
                                  [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// The input method library is opened when a server is first looked for: a session
// without one does not load it. Its headers give the types only.
struct Imdkit {
    decltype(&xcb_compound_text_init) compound_text_init = nullptr;
    decltype(&xcb_compound_text_to_utf8) compound_text_to_utf8 = nullptr;
    decltype(&xcb_xim_close) close = nullptr;
    decltype(&xcb_xim_create) create = nullptr;
    decltype(&xcb_xim_create_ic) create_ic = nullptr;
    decltype(&xcb_xim_create_nested_list) create_nested_list = nullptr;
    decltype(&xcb_xim_destroy) destroy = nullptr;
    decltype(&xcb_xim_destroy_ic) destroy_ic = nullptr;
    decltype(&xcb_xim_filter_event) filter_event = nullptr;
    decltype(&xcb_xim_forward_event) forward_event = nullptr;
    decltype(&xcb_xim_get_encoding) get_encoding = nullptr;
    decltype(&xcb_xim_get_ic_values) get_ic_values = nullptr;
    decltype(&xcb_xim_open) open = nullptr;
    decltype(&xcb_xim_set_ic_focus) set_ic_focus = nullptr;
    decltype(&xcb_xim_set_ic_values) set_ic_values = nullptr;
    decltype(&xcb_xim_set_im_callback) set_im_callback = nullptr;
    decltype(&xcb_xim_set_use_utf8_string) set_use_utf8_string = nullptr;
    decltype(&xcb_xim_unset_ic_focus) unset_ic_focus = nullptr;
};
Imdkit gImdkit;

bool LoadImdkit() {
    static LoadedLibrary library("libxcb-imdkit.so.1", "X input method");
    return library.Open([](auto find) {
        return find(gImdkit.compound_text_init, "xcb_compound_text_init") &&
               find(gImdkit.compound_text_to_utf8, "xcb_compound_text_to_utf8") &&
               find(gImdkit.close, "xcb_xim_close") && find(gImdkit.create, "xcb_xim_create") &&
               find(gImdkit.create_ic, "xcb_xim_create_ic") &&
               find(gImdkit.create_nested_list, "xcb_xim_create_nested_list") &&
               find(gImdkit.destroy, "xcb_xim_destroy") &&
               find(gImdkit.destroy_ic, "xcb_xim_destroy_ic") &&
               find(gImdkit.filter_event, "xcb_xim_filter_event") &&
               find(gImdkit.forward_event, "xcb_xim_forward_event") &&
               find(gImdkit.get_encoding, "xcb_xim_get_encoding") &&
               find(gImdkit.get_ic_values, "xcb_xim_get_ic_values") &&
               find(gImdkit.open, "xcb_xim_open") &&
               find(gImdkit.set_ic_focus, "xcb_xim_set_ic_focus") &&
               find(gImdkit.set_ic_values, "xcb_xim_set_ic_values") &&
               find(gImdkit.set_im_callback, "xcb_xim_set_im_callback") &&
               find(gImdkit.set_use_utf8_string, "xcb_xim_set_use_utf8_string") &&
               find(gImdkit.unset_ic_focus, "xcb_xim_unset_ic_focus");
    });
}

} // namespace

std::string X11InputMethod::ServerName(const char* modifiers) {
    if (modifiers == nullptr)
        return {};
    // XMODIFIERS is a list of "@category=value"; the input method is the "im" one.
    const std::string text = modifiers;
    const size_t at = text.find("@im=");
    if (at == std::string::npos)
        return {};
    std::string name = text.substr(at + 4, text.find('@', at + 4) - (at + 4));
    if (name == "none")
        return {};
    return name;
}

X11InputMethod::X11InputMethod(xcb_connection_t* connection, int screen, const std::string& name,
                               Hooks hooks)
    : fHooks(std::move(hooks)) {
    if (!LoadImdkit())
        return;
    // The tables for the compound text that older servers speak are built once.
    static std::once_flag tables;
    std::call_once(tables, [] { gImdkit.compound_text_init(); });
    const std::string modifiers = "@im=" + name;
    fIm = gImdkit.create(connection, screen, modifiers.c_str());
    if (fIm == nullptr)
        return;
    static const xcb_xim_im_callback callbacks = [] {
        xcb_xim_im_callback c{};
        c.forward_event = HandedBack;
        c.commit_string = Committed;
        c.preedit_start = PreeditStarted;
        c.preedit_draw = PreeditDrawn;
        c.preedit_caret = PreeditMoved;
        c.preedit_done = PreeditDone;
        c.disconnected = Disconnected;
        return c;
    }();
    gImdkit.set_im_callback(fIm, &callbacks, this);
    gImdkit.set_use_utf8_string(fIm, true);
    // With auto_connect the connection waits for a server that is not there yet, and
    // connects again to one that comes back after it went away.
    gImdkit.open(fIm, Opened, true, this);
}

X11InputMethod::~X11InputMethod() {
    if (fIm == nullptr)
        return;
    gImdkit.close(fIm);
    gImdkit.destroy(fIm);
}

bool X11InputMethod::Filter(xcb_generic_event_t* event) {
    return fIm != nullptr && gImdkit.filter_event(fIm, event);
}

void X11InputMethod::SetTextInput(NativeWindowId id, xcb_window_t xid,
                                  const DisplayTextInput& state, PixelScale scale) {
    Context& context = fContexts[id];
    context.xid = xid;
    context.state = state;
    fScale = scale;
    PlaceSpot(context);
    Apply(id);
}

void X11InputMethod::SetScale(PixelScale scale) {
    if (scale == fScale)
        return;
    fScale = scale;
    for (auto& entry : fContexts)
        PlaceSpot(entry.second);
    Pump();
}

void X11InputMethod::PlaceSpot(Context& context) const {
    // Below the caret's left end, where a candidate list goes.
    const BRect& caret = context.state.caret;
    context.spot.x = int16_t(std::clamp(int(caret.left * fScale.Value()), 0, 32767));
    context.spot.y = int16_t(std::clamp(int((caret.bottom + 1) * fScale.Value()), 0, 32767));
}

void X11InputMethod::SetFocus(NativeWindowId id) {
    if (id == fFocus)
        return;
    const NativeWindowId old = fFocus;
    fFocus = id;
    if (fContexts.count(old) != 0)
        Apply(old);
    if (fContexts.count(id) != 0)
        Apply(id);
}

void X11InputMethod::WindowGone(NativeWindowId id) {
    auto it = fContexts.find(id);
    if (it == fContexts.end())
        return;
    if (fPreeditFor == id)
        EndPreedit();
    if (fOpen && it->second.ic != 0)
        fDoomed.push_back(it->second.ic);
    // A context still being made is let go of when the server's answer comes.
    fContexts.erase(it);
    std::erase_if(fHeld, [id](const HeldKey& key) { return key.id == id; });
    std::erase_if(fInFlight, [id](const HeldKey& key) { return key.id == id; });
    Pump();
}

bool X11InputMethod::Forward(NativeWindowId id, xcb_key_press_event_t* event) {
    auto it = fContexts.find(id);
    if (!fOpen || it == fContexts.end() || !it->second.focused)
        return false;
    if (fBusy || !fHeld.empty()) {
        fHeld.push_back({id, *event});
        return true;
    }
    if (!Send(it->second, {id, *event}))
        return false;
    Fence(it->second);
    return true;
}

bool X11InputMethod::Send(const Context& context, const HeldKey& key) {
    xcb_key_press_event_t event = key.event;
    if (!gImdkit.forward_event(fIm, context.ic, &event))
        return false;
    fInFlight.push_back(key);
    return true;
}

void X11InputMethod::Fence(const Context& context) {
    if (gImdkit.get_ic_values(fIm, context.ic, Fenced, this, XCB_XIM_XNInputStyle, nullptr))
        fBusy = true;
}

void X11InputMethod::Answer() {
    fBusy = false;
    fInFlight.clear();
    Pump();
}

void X11InputMethod::Apply(NativeWindowId id) {
    auto it = fContexts.find(id);
    if (!fOpen || it == fContexts.end())
        return;
    Context& context = it->second;
    const bool focused = context.ic != 0 && context.state.enabled && id == fFocus;
    if (focused != context.focused) {
        context.focused = focused;
        if (focused) {
            gImdkit.set_ic_focus(fIm, context.ic);
        } else {
            // Whatever was being composed is dropped with the focus. The server drops or
            // keeps its own as it sees fit: it is not asked to reset, as xcb-imdkit 1.0.4
            // never completes that request and would send nothing after it.
            if (fPreeditFor == id)
                EndPreedit();
            gImdkit.unset_ic_focus(fIm, context.ic);
        }
    }
    Pump();
}

void X11InputMethod::Pump() {
    if (!fOpen || fBusy)
        return;
    while (!fDoomed.empty()) {
        const xcb_xic_t ic = fDoomed.back();
        fDoomed.pop_back();
        if (gImdkit.destroy_ic(fIm, ic, Answered, this)) {
            fBusy = true;
            return;
        }
    }
    for (auto& [id, context] : fContexts) {
        if (context.ic == 0) {
            if (!context.state.enabled || context.failed)
                continue;
            if (CreateContext(context)) {
                fBusy = true;
                fCreatingFor = id;
                return;
            }
            context.failed = true;
            continue;
        }
        // The spot is told only where text is taken, and only when it moved.
        if (context.state.enabled &&
            (context.spot.x != context.sentSpot.x || context.spot.y != context.sentSpot.y)) {
            xcb_xim_nested_list spot =
                gImdkit.create_nested_list(fIm, XCB_XIM_XNSpotLocation, &context.spot, nullptr);
            context.sentSpot = context.spot;
            const bool asked = spot.data != nullptr &&
                               gImdkit.set_ic_values(fIm, context.ic, Answered, this,
                                                     XCB_XIM_XNPreeditAttributes, &spot, nullptr);
            std::free(spot.data);
            if (asked) {
                fBusy = true;
                return;
            }
        }
    }
    // Nothing is awaited: the keys held meanwhile go on, in order. A window that no
    // longer sends its keys there handles them itself.
    NativeWindowId sent = 0;
    while (!fHeld.empty()) {
        HeldKey key = fHeld.front();
        fHeld.pop_front();
        auto it = fContexts.find(key.id);
        if (it != fContexts.end() && it->second.focused && Send(it->second, key))
            sent = key.id;
        else
            fHooks.key(key.event);
    }
    if (auto it = fContexts.find(sent); sent != 0 && it != fContexts.end())
        Fence(it->second);
}

bool X11InputMethod::CreateContext(Context& context) {
    uint32_t style = kStyles[context.style];
    xcb_xim_nested_list spot =
        gImdkit.create_nested_list(fIm, XCB_XIM_XNSpotLocation, &context.spot, nullptr);
    const bool asked = gImdkit.create_ic(
        fIm, Created, this, XCB_XIM_XNInputStyle, &style, XCB_XIM_XNClientWindow, &context.xid,
        XCB_XIM_XNFocusWindow, &context.xid, XCB_XIM_XNPreeditAttributes, &spot, nullptr);
    std::free(spot.data);
    if (asked)
        context.sentSpot = context.spot;
    return asked;
}

NativeWindowId X11InputMethod::WindowOf(xcb_xic_t ic) const {
    for (const auto& [id, context] : fContexts) {
        if (context.ic == ic && ic != 0)
            return id;
    }
    return 0;
}

std::string X11InputMethod::ToUtf8(const char* text, size_t length) const {
    if (text == nullptr || length == 0)
        return {};
    if (gImdkit.get_encoding(fIm) == XCB_XIM_UTF8_STRING)
        return std::string(text, length);
    size_t converted = 0;
    char* utf8 = gImdkit.compound_text_to_utf8(text, length, &converted);
    if (utf8 == nullptr)
        return {};
    std::string result(utf8, converted);
    std::free(utf8);
    return result;
}

void X11InputMethod::ShowPreedit(NativeWindowId id) {
    // An end of composing when nothing shows says nothing new.
    if (fPreedit.empty() && fPreeditFor == 0)
        return;
    DisplayEvent event;
    event.type = DisplayEvent::Type::TextPreedit;
    event.bytes = fPreedit;
    event.preeditCursor = fPreedit.empty() ? -1 : int32(ByteOffset(fPreedit, fPreeditCaret));
    fPreeditFor = fPreedit.empty() ? 0 : id;
    fHooks.text(id, std::move(event));
}

void X11InputMethod::EndPreedit() {
    const NativeWindowId id = fPreeditFor;
    fPreedit.clear();
    fPreeditCaret = 0;
    if (id != 0)
        ShowPreedit(id);
}

// ---------------------------------------------------------------------------------
// The server's callbacks, all on the display thread, from within Filter or a request.

void X11InputMethod::Opened(xcb_xim_t*, void* self) {
    auto* me = static_cast<X11InputMethod*>(self);
    me->fOpen = true;
    std::vector<NativeWindowId> ids;
    for (auto& [id, context] : me->fContexts) {
        context.failed = false;
        context.style = 0;
        ids.push_back(id);
    }
    for (NativeWindowId id : ids)
        me->Apply(id);
    me->Pump();
}

void X11InputMethod::Created(xcb_xim_t*, xcb_xic_t ic, void* self) {
    auto* me = static_cast<X11InputMethod*>(self);
    me->fBusy = false;
    me->fInFlight.clear();
    const NativeWindowId id = me->fCreatingFor;
    me->fCreatingFor = 0;
    auto it = me->fContexts.find(id);
    if (it == me->fContexts.end()) {
        // The window went while the server made its context.
        if (ic != 0)
            me->fDoomed.push_back(ic);
        me->Pump();
        return;
    }
    Context& context = it->second;
    if (ic == 0) {
        // The server does not take this style: the next one, or none at all.
        if (size_t(++context.style) >= std::size(kStyles))
            context.failed = true;
        me->Pump();
        return;
    }
    context.ic = ic;
    context.focused = false;
    me->Apply(id);
}

void X11InputMethod::Answered(xcb_xim_t*, xcb_xic_t, void* self) {
    static_cast<X11InputMethod*>(self)->Answer();
}

void X11InputMethod::Fenced(xcb_xim_t*, xcb_xic_t, xcb_im_get_ic_values_reply_fr_t*, void* self) {
    static_cast<X11InputMethod*>(self)->Answer();
}

void X11InputMethod::HandedBack(xcb_xim_t*, xcb_xic_t, xcb_key_press_event_t* event, void* self) {
    auto* me = static_cast<X11InputMethod*>(self);
    if (event == nullptr)
        return;
    // The server deals with its keys in order: this one and those before it are done
    // with, and are not replayed should it go away now.
    auto& flight = me->fInFlight;
    const auto it = std::find_if(flight.begin(), flight.end(), [event](const HeldKey& key) {
        return key.event.detail == event->detail && key.event.time == event->time &&
               (key.event.response_type & 0x7f) == (event->response_type & 0x7f);
    });
    if (it != flight.end())
        flight.erase(flight.begin(), it + 1);
    me->fHooks.key(*event);
}

void X11InputMethod::Committed(xcb_xim_t*, xcb_xic_t ic, uint32_t flag, char* text, uint32_t length,
                               uint32_t*, size_t, void* self) {
    auto* me = static_cast<X11InputMethod*>(self);
    const NativeWindowId id = me->WindowOf(ic);
    if (id == 0 || (flag & XCB_XIM_LOOKUP_CHARS) == 0)
        return;
    // The text was finished by a key press the server had: the oldest one in flight, and
    // the releases before it, are not replayed as well should the server go away now.
    auto& flight = me->fInFlight;
    const auto press = std::find_if(flight.begin(), flight.end(), [](const HeldKey& key) {
        return (key.event.response_type & 0x7f) == XCB_KEY_PRESS;
    });
    flight.erase(flight.begin(), press == flight.end() ? press : press + 1);
    DisplayEvent event;
    event.type = DisplayEvent::Type::TextCommit;
    event.bytes = me->ToUtf8(text, length);
    if (!event.bytes.empty())
        me->fHooks.text(id, std::move(event));
}

void X11InputMethod::PreeditStarted(xcb_xim_t*, xcb_xic_t, void* self) {
    auto* me = static_cast<X11InputMethod*>(self);
    me->fPreedit.clear();
    me->fPreeditCaret = 0;
}

void X11InputMethod::PreeditDrawn(xcb_xim_t*, xcb_xic_t ic, xcb_im_preedit_draw_fr_t* frame,
                                  void* self) {
    auto* me = static_cast<X11InputMethod*>(self);
    const NativeWindowId id = me->WindowOf(ic);
    if (id == 0 || frame == nullptr)
        return;
    // The characters [chg_first, chg_first + chg_length) are replaced by the string.
    std::string text;
    if ((frame->status & kNoString) == 0)
        text = me->ToUtf8(reinterpret_cast<const char*>(frame->preedit_string),
                          frame->length_of_preedit_string);
    std::string& preedit = me->fPreedit;
    const size_t from = ByteOffset(preedit, frame->chg_first);
    const size_t to = ByteOffset(preedit, frame->chg_first + frame->chg_length);
    preedit.replace(from, to - from, text);
    me->fPreeditCaret = std::min(frame->caret, CharacterCount(preedit));
    me->ShowPreedit(id);
}

void X11InputMethod::PreeditMoved(xcb_xim_t*, xcb_xic_t ic, xcb_im_preedit_caret_fr_t* frame,
                                  void* self) {
    auto* me = static_cast<X11InputMethod*>(self);
    const NativeWindowId id = me->WindowOf(ic);
    if (id == 0 || frame == nullptr || frame->direction != kAbsolutePosition)
        return;
    me->fPreeditCaret = std::min(frame->position, CharacterCount(me->fPreedit));
    if (!me->fPreedit.empty())
        me->ShowPreedit(id);
}

void X11InputMethod::PreeditDone(xcb_xim_t*, xcb_xic_t, void* self) {
    static_cast<X11InputMethod*>(self)->EndPreedit();
}

void X11InputMethod::Disconnected(xcb_xim_t*, void* self) {
    auto* me = static_cast<X11InputMethod*>(self);
    me->fOpen = false;
    me->fBusy = false;
    me->fCreatingFor = 0;
    me->fDoomed.clear();
    for (auto& [id, context] : me->fContexts) {
        context.ic = 0;
        context.focused = false;
        context.sentSpot = {};
    }
    // Nothing the server was composing will be finished now, and the keys it had not
    // answered, then those that waited for it, are handled as if it had never been there.
    me->EndPreedit();
    while (!me->fInFlight.empty()) {
        HeldKey key = me->fInFlight.front();
        me->fInFlight.pop_front();
        me->fHooks.key(key.event);
    }
    while (!me->fHeld.empty()) {
        HeldKey key = me->fHeld.front();
        me->fHeld.pop_front();
        me->fHooks.key(key.event);
    }
}
