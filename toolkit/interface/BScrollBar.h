#pragma once

#include "toolkit/interface/BView.h"

constexpr float B_V_SCROLL_BAR_WIDTH = 14.0f;
constexpr float B_H_SCROLL_BAR_HEIGHT = 14.0f;

// A scroll bar with an arrow button at each end and a proportional thumb. Its value
// is the target's scroll offset; changing it scrolls the target.
class BScrollBar : public BView {
public:
    BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
               orientation direction);
    ~BScrollBar() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MessageReceived(BMessage* message) override;

    void SetValue(float value);
    float Value() const;
    void SetProportion(float proportion); // visible part / whole, 0 to 1
    float Proportion() const;
    void SetRange(float min, float max);
    void GetRange(float* min, float* max) const;
    void SetSteps(float smallStep, float largeStep);
    void GetSteps(float* smallStep, float* largeStep) const;
    void SetTarget(BView* target);
    BView* Target() const;
    orientation Orientation() const;

    virtual void ValueChanged(float newValue);

private:
    // Implementation state goes here.
};
