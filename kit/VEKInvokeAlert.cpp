/*
 * Puts a question between a message and its destination. The constructor joins the handler to the
 * application's looper, which can then deliver messages to MessageReceived; there a message is
 * either rejected or shown as an alert and, depending on the answer, sent on. The setters store
 * values that are read when a message arrives, so settings may change between messages, and the
 * texts passed in must stay alive as long as they are in use.
 */
#include "kit/VEKInvokeAlert.h"

#include "toolkit/app/BApplication.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BAlert.h"

namespace {

bool IsRejected(reject_mode mode, int32 value) {
    switch (mode) {
    case REJECT_IF_ON:
        return value == B_CONTROL_ON;
    case REJECT_IF_OFF:
        return value == B_CONTROL_OFF;
    case REJECT_ALWAYS:
        return true;
    default:
        return false;
    }
}

} // namespace

// Starts with no rejection and no cancelling button, so until configured otherwise any pushed
// button sends the message on.
VEKInvokeAlert::VEKInvokeAlert(const char* text, const char* button1, const char* button2,
                               const char* button3, button_width width, button_spacing spacing,
                               alert_type type)
    : VEKInvokeFilter("VEKInvokeAlert"), fTitle(""), fText(text), fAlertType(type),
      fButtonWidth(width), fButtonSpacing(spacing), fButton1Label(button1), fButton2Label(button2),
      fButton3Label(button3), fRejectMode(REJECT_NEVER), fRejectType(REJECT_DROP),
      fButton1Cancels(false), fButton2Cancels(false), fButton3Cancels(false) {
    // The application's handler list is guarded by its lock; the lock is recursive, so
    // this also holds on the application thread while it dispatches a message.
    if (be_app != nullptr && be_app->Lock()) {
        be_app->AddHandler(this);
        be_app->Unlock();
    }
}

// A null looper means the handler was not added or has already been removed, so there is nothing
// to undo.
VEKInvokeAlert::~VEKInvokeAlert() {
    BLooper* looper = Looper();
    if (looper != nullptr && looper->Lock()) {
        looper->RemoveHandler(this);
        looper->Unlock();
    }
}

void VEKInvokeAlert::MessageReceived(BMessage* message) {
    int32 value = 0;
    // A message without "be:value" is not rejected even under REJECT_ALWAYS, because FindInt32
    // fails first and the alert comes up.
    if (message->FindInt32("be:value", &value) == B_OK && IsRejected(fRejectMode, value)) {
        if (fRejectType == REJECT_REPLY)
            message->SendReply(message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
        return;
    }

    // With no target set, the message goes back to whoever sent it.
    BMessenger destination = message->ReturnAddress();
    if (HasTarget())
        destination = GetMessenger();

    // Go() without an invoker returns once the alert is closed, and the alert disposes of itself,
    // so it must not be used or deleted afterwards.
    BAlert* alert = new BAlert(fTitle, fText, fButton1Label, fButton2Label, fButton3Label,
                               fButtonWidth, fButtonSpacing, fAlertType);
    const int32 index = alert->Go();

    // No index means the alert was closed without an answer, as the application's quit
    // path does: the user confirmed nothing, so nothing goes on.
    if (index < 0)
        return;
    // Indices count from 0 while the names count from 1: pushing button 2 gives index 1 and checks
    // fButton2Cancels.
    if ((index == 0 && fButton1Cancels) || (index == 1 && fButton2Cancels) ||
        (index == 2 && fButton3Cancels))
        return;

    // The index is added to the message itself, so the destination gets the sender's own fields
    // along with it.
    message->AddInt32("vek:alert_index", index);
    destination.SendMessage(message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

void VEKInvokeAlert::SetTitle(const char* title) {
    fTitle = title;
}
void VEKInvokeAlert::SetText(const char* text) {
    fText = text;
}
void VEKInvokeAlert::SetLabelButton1(const char* label) {
    fButton1Label = label;
}
void VEKInvokeAlert::SetLabelButton2(const char* label) {
    fButton2Label = label;
}
void VEKInvokeAlert::SetLabelButton3(const char* label) {
    fButton3Label = label;
}
void VEKInvokeAlert::SetButtonWidth(button_width width) {
    fButtonWidth = width;
}
void VEKInvokeAlert::SetButtonSpacing(button_spacing spacing) {
    fButtonSpacing = spacing;
}
void VEKInvokeAlert::SetAlertType(alert_type type) {
    fAlertType = type;
}
void VEKInvokeAlert::SetRejectMode(reject_mode mode) {
    fRejectMode = mode;
}
void VEKInvokeAlert::SetRejectType(reject_type type) {
    fRejectType = type;
}
void VEKInvokeAlert::Button1_CancelMessage(bool cancel) {
    fButton1Cancels = cancel;
}
void VEKInvokeAlert::Button2_CancelMessage(bool cancel) {
    fButton2Cancels = cancel;
}
void VEKInvokeAlert::Button3_CancelMessage(bool cancel) {
    fButton3Cancels = cancel;
}
