#pragma once

#include "kit/VEKInvokeFilter.h"
#include "toolkit/support/InterfaceDefs.h"

// When a message is rejected without an alert.
enum reject_mode : int32 {
    REJECT_NEVER = 0,
    REJECT_IF_ON = 1,  // its int32 "be:value" is 1
    REJECT_IF_OFF = 2, // its int32 "be:value" is 0
    REJECT_ALWAYS = 3, // it has an int32 "be:value"
};

// What happens to a rejected message.
enum reject_type : int32 {
    REJECT_DROP = 0,
    REJECT_REPLY = 1, // sent back to its sender as the reply to itself
};

// A handler of the application looper that stands between a sender and the message's
// real destination: every message either is rejected by its "be:value", or brings up
// a modal alert; unless the pushed button cancels, the message goes on with the
// button's index as "vek:alert_index". Texts are stored as pointers, not copied.
class VEKInvokeAlert : public VEKInvokeFilter {
public:
    VEKInvokeAlert(const char* text, const char* button1, const char* button2, const char* button3,
                   button_width width, button_spacing spacing, alert_type type);
    ~VEKInvokeAlert() override;

    void MessageReceived(BMessage* message) override;

    void SetTitle(const char* title);
    void SetText(const char* text);
    void SetLabelButton1(const char* label);
    void SetLabelButton2(const char* label);
    void SetLabelButton3(const char* label);
    void SetButtonWidth(button_width width);
    void SetButtonSpacing(button_spacing spacing);
    void SetAlertType(alert_type type);
    void SetRejectMode(reject_mode mode);
    void SetRejectType(reject_type type);
    void Button1_CancelMessage(bool cancel);
    void Button2_CancelMessage(bool cancel);
    void Button3_CancelMessage(bool cancel);

private:
    const char* fTitle;
    const char* fText;
    alert_type fAlertType;
    button_width fButtonWidth;
    button_spacing fButtonSpacing;
    const char* fButton1Label;
    const char* fButton2Label;
    const char* fButton3Label;
    reject_mode fRejectMode;
    reject_type fRejectType;
    bool fButton1Cancels;
    bool fButton2Cancels;
    bool fButton3Cancels;
};
