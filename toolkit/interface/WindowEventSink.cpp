/*
 * Translates the display's events into messages and posts them to one looper, while keeping a copy
 * of the latest pointer state. Deliver builds the message first, then records the pointer and
 * posts under the lock. Disconnect and LatestPointer take that same lock, so a post can't overlap
 * the looper being dropped, and a reader never sees half an update.
 */
#include "toolkit/interface/WindowEventSink.h"

#include "toolkit/app/BLooper.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/display/Display.h"
#include "toolkit/support/InterfaceDefs.h"

#include <cctype>

namespace {

// Shared by the move, press, release and wheel messages, so that a handler can read the same five
// fields from each of them.
void AddPointerFields(BMessage& message, const DisplayEvent& event) {
    message.AddPoint("where", event.where);
    message.AddPoint("screen_where", event.screenWhere);
    message.AddInt32("buttons", int32(event.buttons));
    message.AddInt32("modifiers", int32(event.modifiers));
    message.AddInt64("when", event.when);
}

} // namespace

WindowEventSink::WindowEventSink(BLooper* window) : fWindow(window) {}

std::unique_ptr<BMessage> WindowEventSink::MessageFor(const DisplayEvent& event) {
    using Type = DisplayEvent::Type;
    // Stays null for an event that has no message, which Deliver checks before it posts.
    std::unique_ptr<BMessage> message;
    switch (event.type) {
    case Type::MouseEntered:
        // The display follows it with a move to the same point, which tells the views
        // all they need; a message of its own would only repeat it.
        break;
    case Type::MouseMoved:
        message = std::make_unique<BMessage>(B_MOUSE_MOVED);
        AddPointerFields(*message, event);
        break;
    case Type::MouseDown:
        message = std::make_unique<BMessage>(B_MOUSE_DOWN);
        AddPointerFields(*message, event);
        message->AddInt32("clicks", event.clicks);
        break;
    case Type::MouseUp:
        message = std::make_unique<BMessage>(B_MOUSE_UP);
        AddPointerFields(*message, event);
        // The field is present only on a cancelled release; a reader must take its absence as
        // false.
        if (event.cancelled)
            message->AddBool("be:cancelled", true);
        break;
    case Type::MouseWheel:
        message = std::make_unique<BMessage>(B_MOUSE_WHEEL_CHANGED);
        AddPointerFields(*message, event);
        message->AddFloat("be:wheel_delta_x", event.wheelX);
        message->AddFloat("be:wheel_delta_y", event.wheelY);
        break;
    case Type::MouseExited:
        message = std::make_unique<BMessage>(kPointerLeft);
        message->AddInt32("modifiers", int32(event.modifiers));
        message->AddInt64("when", event.when);
        break;
    case Type::KeyDown:
    case Type::KeyUp: {
        message = std::make_unique<BMessage>(event.type == Type::KeyDown ? B_KEY_DOWN : B_KEY_UP);
        // A key that typed nothing gives 0 here, and so 0 in "byte" and "raw_char" too. The cast
        // to unsigned keeps bytes from 0x80 up positive: 0xC3 is 195, which fails the ASCII test
        // below and goes into "raw_char" unchanged.
        const uint8 first = event.bytes.empty() ? 0 : uint8(event.bytes[0]);
        message->AddString("bytes", event.bytes);
        // Signed, unlike "raw_char": a first byte of 0xC3 is stored as -61, so a reader has to
        // cast it back to uint8 before comparing.
        message->AddInt8("byte", int8(first));
        message->AddInt32("key", event.key);
        message->AddInt32("modifiers", int32(event.modifiers));
        // The character the key makes without modifiers; for a letter typed with
        // Shift that is its lower case.
        message->AddInt32("raw_char", first < 0x80 ? std::tolower(first) : first);
        // Left out when the event has no Latin character, so that a shortcut lookup can fall back
        // on the typed byte instead of finding a 0.
        if (event.latin != 0)
            message->AddInt32("be:latin", event.latin);
        message->AddInt64("when", event.when);
        break;
    }
    case Type::Activated:
    case Type::Deactivated:
        // Both changes share one message code; "active" alone tells gaining from losing.
        message = std::make_unique<BMessage>(B_WINDOW_ACTIVATED);
        message->AddBool("active", event.type == Type::Activated);
        message->AddInt64("when", event.when);
        break;
    case Type::CloseRequested:
        message = std::make_unique<BMessage>(B_QUIT_REQUESTED);
        break;
    case Type::Moved:
        message = std::make_unique<BMessage>(B_WINDOW_MOVED);
        message->AddPoint("where", event.frame.LeftTop());
        message->AddRect("frame", event.frame);
        message->AddInt64("when", event.when);
        break;
    case Type::Resized:
        message = std::make_unique<BMessage>(B_WINDOW_RESIZED);
        message->AddFloat("width", event.frame.Width());
        message->AddFloat("height", event.frame.Height());
        message->AddRect("frame", event.frame);
        message->AddInt64("when", event.when);
        break;
    case Type::TextPreedit:
        message = std::make_unique<BMessage>(kTextComposed);
        message->AddString("bytes", event.bytes);
        message->AddInt32("cursor", event.preeditCursor);
        message->AddInt64("when", event.when);
        break;
    case Type::TextCommit:
        message = std::make_unique<BMessage>(kTextCommitted);
        message->AddString("bytes", event.bytes);
        message->AddInt64("when", event.when);
        break;
    }
    return message;
}

void WindowEventSink::Deliver(const DisplayEvent& event) {
    // Built before the lock is taken, since it needs nothing but the event; the lock then covers
    // only the pointer state and the post.
    std::unique_ptr<BMessage> message = MessageFor(event);
    std::lock_guard lock(fLock);
    switch (event.type) {
    case DisplayEvent::Type::MouseMoved:
    // An enter event posts nothing but still updates the pointer. An exit is not among these
    // cases, so LatestPointer goes on giving the last position and buttons from before the pointer
    // left.
    case DisplayEvent::Type::MouseEntered:
    case DisplayEvent::Type::MouseDown:
    case DisplayEvent::Type::MouseUp:
    case DisplayEvent::Type::MouseWheel:
        // Stored before the message is posted: a window handling that message finds this position
        // in LatestPointer, or a later one, but not an older one.
        fPointer = event.where;
        fButtons = event.buttons;
        break;
    default:
        break;
    }
    // Posting takes only the queue's own lock, never the window's.
    if (fWindow != nullptr && message != nullptr)
        fWindow->PostMessage(std::move(message), fWindow);
}

// Waits for a Deliver that is under way to finish its post. Once this returns, the sink no longer
// uses the looper, so its owner may delete it.
void WindowEventSink::Disconnect() {
    std::lock_guard lock(fLock);
    fWindow = nullptr;
}

// Either argument may be null when the caller wants only the other. Both values are read under one
// lock, so the point and the buttons come from the same event.
void WindowEventSink::LatestPointer(BPoint* where, uint32* buttons) const {
    std::lock_guard lock(fLock);
    if (where != nullptr)
        *where = fPointer;
    if (buttons != nullptr)
        *buttons = fButtons;
}
