#pragma once

#include <chrono>
#include <functional>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_input_method_manager_v2;
struct zwp_input_method_v2;

// An input method of the test's own, as a client of a compositor that relays input
// methods (input-method-v2): it learns when a text input of the program is activated and
// deactivated and what it says of its content, and composes and commits text for it on
// the test's word. It grabs no keys, so typed keys still go to the program.
//
// It has no thread: the test's waits read and dispatch its events, and its requests go
// out at once.
class InputMethodClient {
public:
    InputMethodClient() = default;
    ~InputMethodClient();

    InputMethodClient(const InputMethodClient&) = delete;
    InputMethodClient& operator=(const InputMethodClient&) = delete;

    // Connects to the compositor's socket at `socketPath` and becomes the seat's input
    // method; false with *error set when it cannot.
    bool Start(const std::string& socketPath, std::string* error);

    // Dispatches events until `condition` holds or `timeout` passes; whether it holds.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    bool Active() const { return fActive; }
    int Activations() const { return fActivations; }
    int Deactivations() const { return fDeactivations; }
    // The content type the text input gave with its latest activation.
    unsigned ContentHint() const { return fHint; }
    unsigned ContentPurpose() const { return fPurpose; }

    // The text being composed, with the caret's ends as byte offsets; committed at once.
    void Compose(const std::string& text, int cursorBegin, int cursorEnd);
    // Finished text for the text input; committed at once.
    void Commit(const std::string& text);

private:
    static void Activate(void* data, zwp_input_method_v2*);
    static void Deactivate(void* data, zwp_input_method_v2*);
    static void SurroundingText(void*, zwp_input_method_v2*, const char*, unsigned, unsigned);
    static void TextChangeCause(void*, zwp_input_method_v2*, unsigned);
    static void ContentType(void* data, zwp_input_method_v2*, unsigned hint, unsigned purpose);
    static void Done(void* data, zwp_input_method_v2*);
    static void Unavailable(void* data, zwp_input_method_v2*);

    void Send();

    wl_display* fDisplay = nullptr;
    wl_registry* fRegistry = nullptr;
    wl_seat* fSeat = nullptr;
    zwp_input_method_manager_v2* fManager = nullptr;
    zwp_input_method_v2* fInputMethod = nullptr;
    bool fUnavailable = false;
    // Applied at each done event, as the protocol double-buffers them.
    bool fPendingActive = false;
    bool fActivated = false, fDeactivated = false;
    unsigned fPendingHint = 0, fPendingPurpose = 0;
    bool fActive = false;
    unsigned fHint = 0, fPurpose = 0;
    int fActivations = 0, fDeactivations = 0;
    unsigned fDones = 0;
};
