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
    void GetAccessibleInfo(AccessibleInfo* info) const override;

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

    // The parts of the bar, in its own coordinates: the arrow buttons at each end and
    // the thumb. For tests and for the painter.
    BRect ArrowFrame(bool decrement) const;
    BRect ThumbFrame() const;

private:
    enum class Part { None, DecrementArrow, IncrementArrow, Thumb, TrackBefore, TrackAfter };

    Part PartAt(BPoint where) const;
    float AlongAxis(BPoint point) const;

    BView* fTarget = nullptr;
    orientation fOrientation;
    float fValue = 0;
    float fMin = 0;
    float fMax = 0;
    float fProportion = 0;
    float fSmallStep = 1;
    float fLargeStep = 10;
    Part fPressed = Part::None;
    float fGrabOffset = 0; // where the pointer holds the thumb, along the axis
    // What fractional wheel steps moved beyond the whole pixels the value took, so that
    // a slow touchpad scroll adds up rather than rounding away.
    float fWheelRest = 0;
};
