#include "toolkit/display/wayland/WaylandTextInput.h"

#include "text-input-unstable-v3-client.h"

#include <wayland-client.h>

namespace {

// The caret's byte offset in a preedit from the two ends the compositor sends: where a
// highlighted part ends (a caret when both are the same), -1 when both are -1. An offset
// outside the text or inside a character is brought back to the nearest character
// start before it, so the view never indexes past what it was given.
int32 PreeditCursor(const std::string& text, int32 begin, int32 end) {
    int32 at = end >= 0 ? end : begin;
    if (at < 0)
        return -1;
    if (size_t(at) > text.size())
        at = int32(text.size());
    while (at > 0 && size_t(at) < text.size() && (uint8(text[size_t(at)]) & 0xC0) == 0x80)
        at--;
    return at;
}

} // namespace

WaylandTextInput::WaylandTextInput(zwp_text_input_manager_v3* manager, wl_seat* seat, Client client)
    : fClient(std::move(client)) {
    static const zwp_text_input_v3_listener listener = {
        Enter, Leave, PreeditString, CommitString, DeleteSurrounding, Done,
    };
    fTextInput = zwp_text_input_manager_v3_get_text_input(manager, seat);
    zwp_text_input_v3_add_listener(fTextInput, &listener, this);
}

WaylandTextInput::~WaylandTextInput() {
    zwp_text_input_v3_destroy(fTextInput);
}

void WaylandTextInput::SetWanted(NativeWindowId window, bool enabled, Caret caret, uint32 field) {
    fWishes[window] = Wish{enabled, caret, field};
    Update();
}

void WaylandTextInput::SetActive(NativeWindowId window) {
    if (window == fActive)
        return;
    fActive = window;
    Update();
}

void WaylandTextInput::SurfaceGone(NativeWindowId window, bool forget) {
    if (window != 0 && window == fFocused)
        LoseFocus();
    if (fShownIn == window)
        EndPreedit();
    if (forget)
        fWishes.erase(window);
}

void WaylandTextInput::Update() {
    NativeWindowId target = 0;
    const Wish* wish = nullptr;
    if (fFocused != 0 && fFocused == fActive) {
        auto it = fWishes.find(fFocused);
        if (it != fWishes.end() && it->second.enabled) {
            target = fFocused;
            wish = &it->second;
        }
    }
    if (target == 0) {
        if (fEnabledFor != 0)
            Disable();
        return;
    }
    // Another field of the same window is a new text input too: the input method drops
    // what it composed for the last one and starts afresh.
    if (fEnabledFor != target || wish->field != fSentField) {
        if (fEnabledFor != 0)
            Disable();
        // Enabling resets everything the compositor knew: the content type and the caret
        // follow it, in the same commit.
        zwp_text_input_v3_enable(fTextInput);
        zwp_text_input_v3_set_content_type(fTextInput, ZWP_TEXT_INPUT_V3_CONTENT_HINT_NONE,
                                           ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NORMAL);
    } else if (wish->caret == fSentCaret) {
        return;
    }
    zwp_text_input_v3_set_cursor_rectangle(fTextInput, wish->caret.x, wish->caret.y,
                                           wish->caret.width, wish->caret.height);
    zwp_text_input_v3_commit(fTextInput);
    fEnabledFor = target;
    fSentCaret = wish->caret;
    fSentField = wish->field;
}

void WaylandTextInput::Disable() {
    zwp_text_input_v3_disable(fTextInput);
    zwp_text_input_v3_commit(fTextInput);
    fEnabledFor = 0;
    fSentCaret = Caret();
    fSentField = 0;
    EndPreedit();
}

void WaylandTextInput::LoseFocus() {
    // The compositor ignores requests until the next enter, but one that keeps its own
    // idea of the enabled state learns from this disable that the next enable is new.
    if (fEnabledFor != 0)
        Disable();
    EndPreedit();
    fFocusSurface = nullptr;
    fFocused = 0;
    fPendingPreedit.clear();
    fPendingCursor = -1;
    fPendingCommit.clear();
}

void WaylandTextInput::EndPreedit() {
    if (fShown.empty())
        return;
    const NativeWindowId window = fShownIn;
    fShown.clear();
    fShownCursor = -1;
    fShownIn = 0;
    fClient.preedit(window, std::string(), -1);
}

void WaylandTextInput::Enter(void* data, zwp_text_input_v3*, wl_surface* surface) {
    auto* self = static_cast<WaylandTextInput*>(data);
    if (self->fFocusSurface)
        self->LoseFocus();
    self->fFocusSurface = surface;
    self->fFocused = surface ? self->fClient.windowOf(surface) : 0;
    self->Update();
    self->fClient.deliver();
}

void WaylandTextInput::Leave(void* data, zwp_text_input_v3*, wl_surface* surface) {
    auto* self = static_cast<WaylandTextInput*>(data);
    // A surface already destroyed arrives as null.
    if (self->fFocusSurface && (!surface || surface == self->fFocusSurface))
        self->LoseFocus();
    self->fClient.deliver();
}

void WaylandTextInput::PreeditString(void* data, zwp_text_input_v3*, const char* text, int32 begin,
                                     int32 end) {
    auto* self = static_cast<WaylandTextInput*>(data);
    self->fPendingPreedit = text ? text : "";
    self->fPendingCursor = PreeditCursor(self->fPendingPreedit, begin, end);
}

void WaylandTextInput::CommitString(void* data, zwp_text_input_v3*, const char* text) {
    static_cast<WaylandTextInput*>(data)->fPendingCommit = text ? text : "";
}

// Only asked for around text the client described, which the program never does.
void WaylandTextInput::DeleteSurrounding(void*, zwp_text_input_v3*, uint32, uint32) {}

void WaylandTextInput::Done(void* data, zwp_text_input_v3*, uint32) {
    auto* self = static_cast<WaylandTextInput*>(data);
    self->Apply();
    self->fClient.deliver();
}

void WaylandTextInput::Apply() {
    // The state the events set is applied whole and starts again empty. A done that
    // answers an older commit is applied the same way: the text is the user's all the
    // same.
    std::string commit = std::move(fPendingCommit);
    std::string preedit = std::move(fPendingPreedit);
    const int32 cursor = fPendingCursor;
    fPendingCommit.clear();
    fPendingPreedit.clear();
    fPendingCursor = -1;
    const NativeWindowId to = fFocused;
    if (to == 0)
        return;
    if (!commit.empty()) {
        EndPreedit();
        fClient.commit(to, commit);
    }
    // Nothing is composed where input is off.
    if (fEnabledFor != to)
        preedit.clear();
    if (preedit.empty()) {
        EndPreedit();
        return;
    }
    if (preedit == fShown && cursor == fShownCursor && fShownIn == to)
        return;
    if (fShownIn != to)
        EndPreedit();
    fShown = preedit;
    fShownCursor = cursor;
    fShownIn = to;
    fClient.preedit(to, preedit, cursor);
}
