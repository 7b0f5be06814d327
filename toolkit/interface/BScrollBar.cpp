#include "toolkit/interface/BScrollBar.h"

#include "toolkit/app/BMessage.h"

#include <algorithm>
#include <cmath>

namespace {

// The thumb never gets shorter than this, so that it stays easy to grab.
constexpr float kMinThumbLength = 12;
// Lines scrolled by one notch of the wheel.
constexpr float kWheelSteps = 3;

uint32 ResizingModeFor(orientation direction) {
    return direction == B_VERTICAL ? (B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT)
                                   : (B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
}

} // namespace

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
                       orientation direction)
    : BView(frame, name, ResizingModeFor(direction), B_WILL_DRAW | B_FRAME_EVENTS), fTarget(target),
      fOrientation(direction), fMin(min), fMax(std::max(min, max)) {
    fValue = fMin;
}

BScrollBar::~BScrollBar() = default;

void BScrollBar::SetValue(float value) {
    value = std::clamp(std::round(value), fMin, fMax);
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
    ValueChanged(fValue);
}

float BScrollBar::Value() const {
    return fValue;
}

void BScrollBar::ValueChanged(float newValue) {
    if (fTarget == nullptr)
        return;
    BPoint offset = fTarget->Bounds().LeftTop();
    if (fOrientation == B_VERTICAL && offset.y != newValue)
        fTarget->ScrollTo(offset.x, newValue);
    else if (fOrientation == B_HORIZONTAL && offset.x != newValue)
        fTarget->ScrollTo(newValue, offset.y);
}

void BScrollBar::SetProportion(float proportion) {
    proportion = std::clamp(proportion, 0.0f, 1.0f);
    if (proportion == fProportion)
        return;
    fProportion = proportion;
    Invalidate();
}

float BScrollBar::Proportion() const {
    return fProportion;
}

void BScrollBar::SetRange(float min, float max) {
    max = std::max(min, max);
    if (min == fMin && max == fMax)
        return;
    fMin = min;
    fMax = max;
    Invalidate();
    // A shrinking range pulls the value (and with it the target) back inside.
    float clamped = std::clamp(fValue, fMin, fMax);
    if (clamped != fValue) {
        fValue = clamped;
        ValueChanged(fValue);
    }
}

void BScrollBar::GetRange(float* min, float* max) const {
    if (min != nullptr)
        *min = fMin;
    if (max != nullptr)
        *max = fMax;
}

void BScrollBar::SetSteps(float smallStep, float largeStep) {
    fSmallStep = std::max(0.0f, smallStep);
    fLargeStep = std::max(0.0f, largeStep);
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const {
    if (smallStep != nullptr)
        *smallStep = fSmallStep;
    if (largeStep != nullptr)
        *largeStep = fLargeStep;
}

void BScrollBar::SetTarget(BView* target) {
    fTarget = target;
}

BView* BScrollBar::Target() const {
    return fTarget;
}

orientation BScrollBar::Orientation() const {
    return fOrientation;
}

// Geometry. The arrow buttons are squares as wide as the bar; the track between them
// holds the thumb, whose length shows the proportion and whose place the value.

float BScrollBar::AlongAxis(BPoint point) const {
    return fOrientation == B_VERTICAL ? point.y : point.x;
}

BRect BScrollBar::ArrowFrame(bool decrement) const {
    BRect bounds = Bounds();
    if (fOrientation == B_VERTICAL) {
        float side = bounds.Width();
        return decrement ? BRect(bounds.left, bounds.top, bounds.right, bounds.top + side)
                         : BRect(bounds.left, bounds.bottom - side, bounds.right, bounds.bottom);
    }
    float side = bounds.Height();
    return decrement ? BRect(bounds.left, bounds.top, bounds.left + side, bounds.bottom)
                     : BRect(bounds.right - side, bounds.top, bounds.right, bounds.bottom);
}

void BScrollBar::TrackStart(float* start, float* length) const {
    BRect first = ArrowFrame(true);
    BRect last = ArrowFrame(false);
    if (fOrientation == B_VERTICAL) {
        *start = first.bottom + 1;
        *length = std::max(0.0f, last.top - *start);
    } else {
        *start = first.right + 1;
        *length = std::max(0.0f, last.left - *start);
    }
}

float BScrollBar::ThumbLength() const {
    float start, length;
    TrackStart(&start, &length);
    if (fMax <= fMin)
        return length;
    // A proportion of 0 means the target has not told it: show a middle-sized thumb.
    float proportion = fProportion > 0 ? fProportion : 0.5f;
    return std::min(length, std::max(kMinThumbLength, std::round(length * proportion)));
}

BRect BScrollBar::ThumbFrame() const {
    float start, length;
    TrackStart(&start, &length);
    float thumb = ThumbLength();
    float offset = 0;
    if (fMax > fMin)
        offset = std::round((length - thumb) * (fValue - fMin) / (fMax - fMin));
    BRect bounds = Bounds();
    if (fOrientation == B_VERTICAL)
        return BRect(bounds.left, start + offset, bounds.right, start + offset + thumb - 1);
    return BRect(start + offset, bounds.top, start + offset + thumb - 1, bounds.bottom);
}

BScrollBar::Part BScrollBar::PartAt(BPoint where) const {
    if (!Bounds().Contains(where))
        return Part::None;
    if (ArrowFrame(true).Contains(where))
        return Part::DecrementArrow;
    if (ArrowFrame(false).Contains(where))
        return Part::IncrementArrow;
    BRect thumb = ThumbFrame();
    if (thumb.Contains(where))
        return Part::Thumb;
    float along = AlongAxis(where);
    return along < AlongAxis(thumb.LeftTop()) ? Part::TrackBefore : Part::TrackAfter;
}

// Input.

void BScrollBar::MouseDown(BPoint where) {
    Part part = PartAt(where);
    if (part == Part::None)
        return;
    fPressed = part;
    switch (part) {
    case Part::DecrementArrow:
        SetValue(fValue - fSmallStep);
        break;
    case Part::IncrementArrow:
        SetValue(fValue + fSmallStep);
        break;
    case Part::TrackBefore:
        SetValue(fValue - fLargeStep);
        break;
    case Part::TrackAfter:
        SetValue(fValue + fLargeStep);
        break;
    case Part::Thumb:
        fGrabOffset = AlongAxis(where) - AlongAxis(ThumbFrame().LeftTop());
        break;
    case Part::None:
        break;
    }
    // Keep the pointer while the button is held, so that a drag past the ends of the
    // bar still moves the thumb and the release is seen.
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
    Invalidate();
}

void BScrollBar::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {
    if (fPressed != Part::Thumb) {
        BView::MouseMoved(where, transit, dragMessage);
        return;
    }
    float start, length;
    TrackStart(&start, &length);
    float travel = length - ThumbLength();
    if (travel <= 0 || fMax <= fMin)
        return;
    float thumbStart = AlongAxis(where) - fGrabOffset - start;
    SetValue(fMin + thumbStart / travel * (fMax - fMin));
}

void BScrollBar::MouseUp(BPoint where) {
    (void)where;
    if (fPressed == Part::None)
        return;
    fPressed = Part::None;
    Invalidate();
}

void BScrollBar::MessageReceived(BMessage* message) {
    if (message->what == B_MOUSE_WHEEL_CHANGED) {
        float dx = 0, dy = 0;
        message->FindFloat("be:wheel_delta_x", &dx);
        message->FindFloat("be:wheel_delta_y", &dy);
        float delta = fOrientation == B_VERTICAL ? dy : dx;
        if (delta == 0)
            delta = fOrientation == B_VERTICAL ? dx : dy;
        if (delta != 0)
            SetValue(fValue + delta * fSmallStep * kWheelSteps);
        return;
    }
    BView::MessageReceived(message);
}

void BScrollBar::Draw(BRect updateRect) {
    (void)updateRect;
    // Painted through the classic look; see DrawBar.
}
