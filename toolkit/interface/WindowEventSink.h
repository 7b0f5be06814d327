#pragma once

#include "toolkit/support/BPoint.h"
#include "toolkit/support/SupportDefs.h"

#include <memory>
#include <mutex>

class BLooper;
class BMessage;
struct DisplayEvent;

// Private to the window layer. The receiving end of one native window: the display
// calls it on its own thread with each event, and it turns the event into a BMessage
// posted to the window. It never locks the window and never blocks on it, so the
// display can never deadlock against a window; once the window has gone
// (Disconnect), events are dropped.
class WindowEventSink {
public:
    // The pointer left the window's content: the window tells its views they are
    // exited. Carries "when" and "modifiers" only.
    static constexpr uint32 kPointerLeft = FourCC("_wpl");
    // An input method's text, which the window turns into B_INPUT_METHOD_EVENT messages
    // for its focus view: "bytes", and for the composed text "cursor" (a byte offset in
    // it, -1 for none).
    static constexpr uint32 kTextComposed = FourCC("_wtp");
    static constexpr uint32 kTextCommitted = FourCC("_wtc");

    explicit WindowEventSink(BLooper* window);

    void Deliver(const DisplayEvent& event);
    void Disconnect();

    // The pointer as the display last reported it, in window coordinates, and the
    // buttons held; safe from any thread.
    void LatestPointer(BPoint* where, uint32* buttons) const;

    // The message an event becomes; null for an event that has none.
    static std::unique_ptr<BMessage> MessageFor(const DisplayEvent& event);

private:
    mutable std::mutex fLock;
    BLooper* fWindow;
    BPoint fPointer;
    uint32 fButtons = 0;
};
