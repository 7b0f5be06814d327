#pragma once

#include "toolkit/interface/BControl.h"

#include <memory>

// A push button: drawn pressed while the primary button is held inside it, invokes on
// release inside, and on Space or Enter while it has the focus.
class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void SetValue(int32 value) override;

    // The default button of its window takes Enter and has a thicker frame.
    virtual void MakeDefault(bool isDefault);
    bool IsDefault() const;

    status_t Invoke(BMessage* message = nullptr) override;
    void GetAccessibleInfo(AccessibleInfo* info) const override;
    void AccessibleAction(int32 item, const char* action) override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;

private:
    class DefaultKeyFilter;

    void InstallDefaultFilter();
    void RemoveDefaultFilter();

    bool fTracking = false;
    bool fDefault = false;
    // In the window's common filters while the button is its default; the button
    // takes it out again before it lets it go.
    std::unique_ptr<DefaultKeyFilter> fDefaultFilter;
};
