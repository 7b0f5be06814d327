#include "toolkit/interface/BControl.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessenger.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/kernel/SystemTime.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr, nullptr),
      fLabel(label != nullptr ? label : "") {}

BControl::~BControl() = default;

void BControl::AttachedToWindow() {
    // A control blends into whatever it sits on; a colour the owner sets after attaching
    // wins.
    if (BView* parent = Parent()) {
        SetViewColor(parent->ViewColor());
        SetLowColor(parent->ViewColor());
    }
    BView::AttachedToWindow();
}

void BControl::MakeFocus(bool focus) {
    if (focus == IsFocus())
        return;
    BView::MakeFocus(focus);
    Invalidate();
}

bool BControl::DrawsFocusMarkFor(const BView* view) const {
    return view == this || view->Parent() == this;
}

void BControl::KeyDown(const char* bytes, int32 numBytes) {
    if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER) && IsEnabled()) {
        SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
        Invoke();
        return;
    }
    BView::KeyDown(bytes, numBytes);
}

void BControl::MessageReceived(BMessage* message) {
    BView::MessageReceived(message);
}

void BControl::SetLabel(const char* label) {
    std::string text = label != nullptr ? label : "";
    if (text == fLabel)
        return;
    fLabel = std::move(text);
    Invalidate();
}

const char* BControl::Label() const {
    return fLabel.c_str();
}

void BControl::SetValue(int32 value) {
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

int32 BControl::Value() const {
    return fValue;
}

void BControl::SetEnabled(bool enabled) {
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    Invalidate();
}

bool BControl::IsEnabled() const {
    return fEnabled;
}

status_t BControl::Invoke(BMessage* message) {
    BMessage* model = message != nullptr ? message : Message();
    if (model == nullptr)
        return B_BAD_VALUE;
    // The one copy of the model is the message that goes into the target's queue.
    auto copy = std::make_unique<BMessage>(*model);
    copy->AddInt64("when", system_time());
    copy->AddPointer("source", this);
    copy->AddInt32("be:value", fValue);
    const BMessenger target = Messenger();
    if (target.IsValid())
        return target.SendMessage(std::move(copy), HandlerForReply());
    // No target of its own: the window that holds the control at the time of the push,
    // itself rather than its preferred handler.
    BWindow* window = Window();
    if (window == nullptr)
        return B_BAD_VALUE;
    return window->PostMessage(std::move(copy), window);
}
