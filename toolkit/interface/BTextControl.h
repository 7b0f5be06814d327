#pragma once

#include "toolkit/interface/BControl.h"
#include "toolkit/interface/TextEntryHost.h"

#include <memory>

class BTextView;

// A label left of the divider and a one-line entry field right of it. Committing an
// edit (Enter, or leaving the field after a change) invokes the control's message.
class BTextControl : public BControl, private TextEntryHost {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MakeFocus(bool focus = true) override;
    void FrameResized(float newWidth, float newHeight) override;
    void SetLabel(const char* label) override;
    void SetEnabled(bool enabled) override;
    void MessageReceived(BMessage* message) override;
    void GetAccessibleInfo(AccessibleInfo* info) const override;

    // Replaces the whole text of the entry field.
    virtual void SetText(const char* text);
    const char* Text() const;
    BTextView* TextView() const;

    // The divider is the label part's width, from the control's left edge.
    virtual void SetDivider(float position);
    float Divider() const;
    void SetAlignment(alignment label, alignment text);
    void GetAlignment(alignment* label, alignment* text) const;
    void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const;

private:
    // What the entry field asks of its control.
    void EntryCommitted() override;
    void EntryModified() override;
    void EntryFocusChanged(bool focused) override;
    void EntryTabbed(const char* bytes, int32 numBytes) override;
    bool EntryEnabled() const override { return IsEnabled(); }

    BRect FieldFrame() const;

    BTextView* fText = nullptr; // a child, owned as every child is
    float fDivider = 0;
    alignment fLabelAlign = B_ALIGN_LEFT;
    std::unique_ptr<BMessage> fModificationMessage;
    bool fChanged = false; // the user changed the text since the last commit
};
