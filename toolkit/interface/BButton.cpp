/*
 * Funnels a mouse release, a key press and an assistive click into Invoke(), which hands the
 * message to BControl. During a mouse press fTracking marks that the button owns the gesture,
 * while the control's value holds the pressed look that Draw() and GetAccessibleInfo() read back.
 * Enter typed elsewhere in the window arrives through a key filter that exists only while the
 * button is both the default and attached. MakeDefault() and the attach and detach hooks can
 * therefore come in either order.
 */
#include "toolkit/interface/BButton.h"

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessageFilter.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/Painter.h"

#include <cstring>

// Gives Enter to the window's default button when the focus view does not take Enter
// itself: a control handles its own keys, and an editable text view types a new line.
class BButton::DefaultKeyFilter : public BMessageFilter {
public:
    explicit DefaultKeyFilter(BButton* button) : BMessageFilter(B_KEY_DOWN), fButton(button) {}

    filter_result Filter(BMessage* message, BHandler** target) override {
        (void)target;
        const char* bytes = nullptr;
        // The second byte is read only once the first is known to be Enter, so an empty string is
        // never read past its end.
        if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr ||
            bytes[0] != B_ENTER || bytes[1] != '\0')
            return B_DISPATCH_MESSAGE;
        BWindow* window = fButton->Window();
        BView* focus = window != nullptr ? window->CurrentFocus() : nullptr;
        if (focus != nullptr) {
            // This covers the button itself: when it has the focus, Enter goes on to KeyDown() and
            // pushes it once, not twice.
            if (dynamic_cast<BControl*>(focus) != nullptr)
                return B_DISPATCH_MESSAGE;
            if (auto* text = dynamic_cast<BTextView*>(focus); text != nullptr && text->IsEditable())
                return B_DISPATCH_MESSAGE;
        }
        if (!fButton->IsEnabled() || fButton->IsHidden())
            return B_DISPATCH_MESSAGE;
        fButton->Invoke();
        return B_SKIP_MESSAGE;
    }

private:
    BButton* fButton;
};

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags | B_WILL_DRAW) {}

BButton::~BButton() {
    // The window was given a bare pointer to the filter, so it must be taken out before the member
    // is destroyed.
    RemoveDefaultFilter();
}

void BButton::AttachedToWindow() {
    BControl::AttachedToWindow();
    // MakeDefault() on a button without a window only records the flag; the filter goes in here.
    if (fDefault)
        InstallDefaultFilter();
}

void BButton::DetachedFromWindow() {
    // fDefault stays set, so attaching the button again brings the filter back.
    RemoveDefaultFilter();
    fTracking = false;
    BControl::DetachedFromWindow();
}

void BButton::InstallDefaultFilter() {
    BWindow* window = Window();
    if (window == nullptr || fDefaultFilter != nullptr)
        return;
    fDefaultFilter = std::make_unique<DefaultKeyFilter>(this);
    window->AddCommonFilter(fDefaultFilter.get());
}

void BButton::RemoveDefaultFilter() {
    if (fDefaultFilter == nullptr)
        return;
    // Asks the filter, not Window(), where it is installed; with no looper it is simply freed.
    // Removal has to precede the reset.
    if (BLooper* looper = fDefaultFilter->Looper())
        looper->RemoveCommonFilter(fDefaultFilter.get());
    fDefaultFilter.reset();
}

void BButton::MakeDefault(bool isDefault) {
    if (isDefault == fDefault)
        return;
    fDefault = isDefault;
    if (fDefault)
        InstallDefaultFilter();
    else
        RemoveDefaultFilter();
    Invalidate();
}

bool BButton::IsDefault() const {
    return fDefault;
}

void BButton::SetValue(int32 value) {
    BControl::SetValue(value);
}

void BButton::MouseDown(BPoint where) {
    if (!IsEnabled() || !Bounds().Contains(where))
        return;
    fTracking = true;
    SetValue(B_CONTROL_ON);
    // Every pointer message until the release comes here, inside the button or not, so
    // that leaving un-presses it and a release outside is seen and does nothing.
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BButton::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {
    if (!fTracking) {
        BControl::MouseMoved(where, transit, dragMessage);
        return;
    }
    // Pressing inside, dragging out and coming back gives on, off, on; only the position at
    // release decides the push.
    SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}

void BButton::MouseUp(BPoint where) {
    if (!fTracking)
        return;
    fTracking = false;
    // A touch the system took back pushes nothing, wherever it ended.
    BMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    const bool cancelled = current != nullptr && current->GetBool("be:cancelled", false);
    bool inside = Bounds().Contains(where);
    // The value goes off before Invoke(), so whatever the push sets going finds the button
    // released.
    SetValue(B_CONTROL_OFF);
    if (inside && !cancelled)
        Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes) {
    if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        // A disabled button still swallows Space and Enter instead of passing them to BControl.
        if (IsEnabled())
            Invoke();
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

status_t BButton::Invoke(BMessage* message) {
    return BControl::Invoke(message);
}

void BButton::Draw(BRect updateRect) {
    (void)updateRect;
    Painter* painter = RenderPainter();
    if (painter == nullptr)
        return;
    BFont font;
    GetFont(&font);
    ClassicLook::ButtonState state;
    state.label = Label();
    state.font = font.RenderSpec();
    state.labelColor = HighColor();
    state.background = ViewColor();
    state.enabled = IsEnabled();
    state.pressed = Value() != B_CONTROL_OFF;
    state.focused = IsFocus();
    state.isDefault = fDefault;
    ClassicLook::DrawButton(*painter, Bounds(), state);
}

void BButton::GetAccessibleInfo(AccessibleInfo* info) const {
    info->role = AccessibleRole::PushButton;
    info->name = Label();
    // A disabled default button reports just kAccessibleDefault, since the later flags are added
    // to 0.
    info->states = IsEnabled() ? kAccessibleEnabled | kAccessibleSensitive : 0;
    if (fDefault)
        info->states |= kAccessibleDefault;
    if (Value() != B_CONTROL_OFF)
        info->states |= kAccessiblePressed;
    info->actions = {"click"};
}

// A click from assistive technology pushes the button as Space does.
void BButton::AccessibleAction(int32 item, const char* action) {
    // The action name is compared only for item -1, and must then not be null.
    if (item == -1 && std::strcmp(action, "click") == 0 && IsEnabled())
        Invoke();
}
