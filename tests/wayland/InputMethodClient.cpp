/*
 * Plays the input method's side of input-method-v2 for a test, on the test's own thread. Start
 * connects, binds the seat and the manager, and must succeed before the other calls. Events arrive
 * only while WaitUntil or Start's roundtrips dispatch them; the handlers gather them in pending
 * fields, and Done moves these into the state the accessors report. Done also counts the events
 * whose number Send passes as the serial of each commit.
 */
#include "tests/wayland/InputMethodClient.h"

#include "input-method-unstable-v2-client.h"

#include <wayland-client.h>

#include <poll.h>

#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// Each proxy goes before the connection it belongs to, so the disconnect comes last. The null
// checks let this clean up after a Start that stopped at any step, which is why Start returns
// without releasing anything.
InputMethodClient::~InputMethodClient() {
    if (fInputMethod)
        zwp_input_method_v2_destroy(fInputMethod);
    if (fManager)
        zwp_input_method_manager_v2_destroy(fManager);
    if (fSeat)
        wl_seat_destroy(fSeat);
    if (fRegistry)
        wl_registry_destroy(fRegistry);
    if (fDisplay)
        wl_display_disconnect(fDisplay);
}

bool InputMethodClient::Start(const std::string& socketPath, std::string* error) {
    // An absolute name is the socket itself, whatever XDG_RUNTIME_DIR says.
    fDisplay = wl_display_connect(socketPath.c_str());
    if (!fDisplay) {
        *error = "cannot connect to " + socketPath + ": " + std::strerror(errno);
        return false;
    }
    // Static because libwayland keeps the pointer to the listener rather than a copy. The first
    // seat announced is the one used.
    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
            auto* self = static_cast<InputMethodClient*>(data);
            if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->fSeat)
                self->fSeat =
                    static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            else if (std::strcmp(interface, zwp_input_method_manager_v2_interface.name) == 0)
                self->fManager = static_cast<zwp_input_method_manager_v2*>(
                    wl_registry_bind(registry, name, &zwp_input_method_manager_v2_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    fRegistry = wl_display_get_registry(fDisplay);
    wl_registry_add_listener(fRegistry, &registryListener, this);
    // The registry's globals are announced before the roundtrip's reply, so fSeat and fManager are
    // settled once it returns.
    if (wl_display_roundtrip(fDisplay) < 0) {
        *error = "the compositor closed the connection";
        return false;
    }
    if (!fSeat || !fManager) {
        *error = "the compositor offers no seat or no input-method-v2";
        return false;
    }
    static const zwp_input_method_v2_listener listener = {
        Activate, Deactivate, SurroundingText, TextChangeCause, ContentType, Done, Unavailable,
    };
    fInputMethod = zwp_input_method_manager_v2_get_input_method(fManager, fSeat);
    zwp_input_method_v2_add_listener(fInputMethod, &listener, this);
    // A second roundtrip gives the compositor time to refuse: Unavailable runs during it if the
    // seat is already taken.
    if (wl_display_roundtrip(fDisplay) < 0 || fUnavailable) {
        *error = "the seat has another input method";
        return false;
    }
    return true;
}

bool InputMethodClient::WaitUntil(const std::function<bool()>& condition,
                                  std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Events already queued are handled before the condition is tested, and the condition
        // before the time, so a zero timeout still gets one check.
        if (wl_display_dispatch_pending(fDisplay) < 0)
            return false;
        if (condition())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions, so less than a millisecond left counts as none.
        if (left.count() <= 0)
            return false;
        // prepare_read refuses while events are queued. Once it succeeds, it must be paired with
        // either read_events or cancel_read, as both branches below do.
        while (wl_display_prepare_read(fDisplay) != 0)
            wl_display_dispatch_pending(fDisplay);
        // Requests still buffered here would leave the compositor with nothing to answer while
        // poll waits.
        wl_display_flush(fDisplay);
        pollfd fd{wl_display_get_fd(fDisplay), POLLIN, 0};
        if (poll(&fd, 1, int(left.count())) > 0) {
            if (wl_display_read_events(fDisplay) < 0)
                return false;
        } else {
            wl_display_cancel_read(fDisplay);
        }
    }
}

void InputMethodClient::Compose(const std::string& text, int cursorBegin, int cursorEnd) {
    // The preedit text is only pending until the commit in Send applies it.
    zwp_input_method_v2_set_preedit_string(fInputMethod, text.c_str(), cursorBegin, cursorEnd);
    Send();
}

void InputMethodClient::Commit(const std::string& text) {
    zwp_input_method_v2_commit_string(fInputMethod, text.c_str());
    Send();
}

void InputMethodClient::Send() {
    // The serial says which state of the text input this answers: all done events so far.
    zwp_input_method_v2_commit(fInputMethod, fDones);
    // Without the flush the request would sit in the client's buffer until the next wait.
    wl_display_flush(fDisplay);
}

void InputMethodClient::Activate(void* data, zwp_input_method_v2*) {
    auto* self = static_cast<InputMethodClient*>(data);
    self->fPendingActive = true;
    // Kept apart from fPendingActive so that Done can tell a fresh activation from a state that
    // merely stayed active.
    self->fActivated = true;
    // Activation starts the text input's state afresh.
    self->fPendingHint = 0;
    self->fPendingPurpose = 0;
}

void InputMethodClient::Deactivate(void* data, zwp_input_method_v2*) {
    auto* self = static_cast<InputMethodClient*>(data);
    self->fPendingActive = false;
    self->fDeactivated = true;
}

// Ignored, but still present: libwayland aborts when an event arrives for a null handler.
void InputMethodClient::SurroundingText(void*, zwp_input_method_v2*, const char*, unsigned,
                                        unsigned) {}

void InputMethodClient::TextChangeCause(void*, zwp_input_method_v2*, unsigned) {}

void InputMethodClient::ContentType(void* data, zwp_input_method_v2*, unsigned hint,
                                    unsigned purpose) {
    auto* self = static_cast<InputMethodClient*>(data);
    // Not cleared by Done, so a later done event without a content type reports the same values
    // again.
    self->fPendingHint = hint;
    self->fPendingPurpose = purpose;
}

void InputMethodClient::Done(void* data, zwp_input_method_v2*) {
    auto* self = static_cast<InputMethodClient*>(data);
    self->fDones++;
    // Each activation counts, one that follows another too: the text input was enabled
    // anew.
    self->fActivations += self->fActivated ? 1 : 0;
    // Reads fActive before it is overwritten below. A deactivate and an activate ahead of one done
    // event, while active, add one to both counts and leave fActive true; a deactivate while
    // inactive adds nothing.
    self->fDeactivations += self->fDeactivated && self->fActive ? 1 : 0;
    self->fActivated = self->fDeactivated = false;
    self->fActive = self->fPendingActive;
    self->fHint = self->fPendingHint;
    self->fPurpose = self->fPendingPurpose;
}

void InputMethodClient::Unavailable(void* data, zwp_input_method_v2*) {
    // Takes effect at once, without waiting for a done event.
    static_cast<InputMethodClient*>(data)->fUnavailable = true;
}
