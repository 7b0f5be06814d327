/*
 * Declares a group box that owns its label text and leaves the painting to its Draw override.
 */
#pragma once

#include "toolkit/interface/BView.h"

#include <string>

// A framed group with an optional label in its top border.
class BBox : public BView {
public:
    BBox(BRect frame, const char* name = nullptr,
         uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
         uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
         border_style border = B_FANCY_BORDER);
    ~BBox() override;

    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;
    void GetAccessibleInfo(AccessibleInfo* info) const override;

    virtual void SetBorder(border_style border);
    border_style Border() const;
    void SetLabel(const char* label); // copied
    // Null when no label is set; otherwise it points into the box's own string, so a later
    // SetLabel can invalidate it.
    const char* Label() const;

private:
    std::string fLabel;
    // While false, Label() returns null even though fLabel is "".
    bool fHasLabel = false;
    border_style fBorder;
};
