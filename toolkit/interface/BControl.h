#pragma once

#include "toolkit/app/BInvoker.h"
#include "toolkit/interface/BView.h"

#include <string>

// A view that the user operates and that invokes its message when that happens. The
// default target is the window that holds the control.
class BControl : public BView, public BInvoker {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    void AttachedToWindow() override;
    void MakeFocus(bool focus = true) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(BMessage* message) override;

    virtual void SetLabel(const char* label);
    const char* Label() const;
    virtual void SetValue(int32 value);
    int32 Value() const;
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;

    // Sends a copy of the message (or of `message`) to the target, with "when",
    // "source" and "be:value" added.
    status_t Invoke(BMessage* message = nullptr) override;

protected:
    // A control shows its focus itself, and that of its parts (an entry's text view).
    bool DrawsFocusMarkFor(const BView* view) const override;

private:
    std::string fLabel;
    int32 fValue = B_CONTROL_OFF;
    bool fEnabled = true;
};
