#pragma once

#include "toolkit/interface/BView.h"

#include <string>

// One line of text, drawn in the view's font with the platform's default colours.
class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;
    void GetAccessibleInfo(AccessibleInfo* info) const override;

    void SetText(const char* text); // copied
    const char* Text() const;
    void SetAlignment(alignment flag);
    alignment Alignment() const;

private:
    std::string fText;
    alignment fAlignment = B_ALIGN_LEFT;
};
