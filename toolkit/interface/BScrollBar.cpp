#include "toolkit/interface/BScrollBar.h"

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/Painter.h"

#include <algorithm>
#include <cmath>

namespace {

// Small steps (lines) scrolled by one notch of the wheel; a fraction of a notch scrolls
// that fraction of its pixels.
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
    // Starts at the minimum without calling ValueChanged, so building a bar does not scroll the
    // target. The maximum was raised to at least the minimum, which std::clamp requires.
    fValue = fMin;
}

BScrollBar::~BScrollBar() = default;

void BScrollBar::SetValue(float value) {
    // Rounding comes before clamping, so a fractional bound can still be reached: with a maximum
    // of 10.5, 10.8 rounds to 11 and ends at 10.5.
    value = std::clamp(std::round(value), fMin, fMax);
    if (value == fValue)
        return;
    // Stored before ValueChanged runs, so a nested call with the same value returns at the check
    // above instead of recursing.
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
    // The target's offset is the top left of its bounds. The other axis is passed back unchanged,
    // and an offset already equal to the value causes no scroll.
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
    // Set directly, without SetValue's rounding. For example, value 80 in 0 to 100 becomes 50 when
    // the range shrinks to 0 to 50, and ValueChanged gets 50; a value still inside leaves the
    // target alone.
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
    // Negative steps become 0, so an arrow cannot scroll the wrong way.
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
    // The new target is not scrolled here; it follows at the next change of value. Null is allowed
    // and leaves a bar that moves nothing.
    fTarget = target;
}

BView* BScrollBar::Target() const {
    return fTarget;
}

orientation BScrollBar::Orientation() const {
    return fOrientation;
}

// Geometry comes from the look, which draws the parts where it says they are.

namespace {

ClassicLook::ScrollBarState LookState(orientation direction, float value, float min, float max,
                                      float proportion, bool pressedThumb) {
    ClassicLook::ScrollBarState state;
    state.direction = direction;
    state.value = value;
    state.minimum = min;
    state.maximum = max;
    // A proportion of 0, the initial value, is passed as -1 rather than as a visible share of
    // nothing.
    state.proportion = proportion > 0 ? proportion : -1;
    state.pressed = pressedThumb ? ClassicLook::ScrollPart::Thumb : ClassicLook::ScrollPart::None;
    return state;
}

} // namespace

float BScrollBar::AlongAxis(BPoint point) const {
    return fOrientation == B_VERTICAL ? point.y : point.x;
}

BRect BScrollBar::ArrowFrame(bool decrement) const {
    BRect bounds = Bounds();
    // BRect edges are inclusive, hence the 1: a length of 14 would span 0 to 13.
    float side = ClassicLook::Table().scrollArrowLength - 1;
    if (fOrientation == B_VERTICAL)
        return decrement ? BRect(bounds.left, bounds.top, bounds.right, bounds.top + side)
                         : BRect(bounds.left, bounds.bottom - side, bounds.right, bounds.bottom);
    return decrement ? BRect(bounds.left, bounds.top, bounds.left + side, bounds.bottom)
                     : BRect(bounds.right - side, bounds.top, bounds.right, bounds.bottom);
}

BRect BScrollBar::ThumbFrame() const {
    return ClassicLook::ScrollThumbFrame(
        Bounds(), LookState(fOrientation, fValue, fMin, fMax, fProportion, false));
}

BScrollBar::Part BScrollBar::PartAt(BPoint where) const {
    switch (ClassicLook::ScrollPartAt(
        Bounds(), LookState(fOrientation, fValue, fMin, fMax, fProportion, false), where)) {
    case ClassicLook::ScrollPart::DecrementArrow:
        return Part::DecrementArrow;
    case ClassicLook::ScrollPart::IncrementArrow:
        return Part::IncrementArrow;
    case ClassicLook::ScrollPart::Thumb:
        return Part::Thumb;
    case ClassicLook::ScrollPart::TrackBefore:
        return Part::TrackBefore;
    case ClassicLook::ScrollPart::TrackAfter:
        return Part::TrackAfter;
    case ClassicLook::ScrollPart::None:
        break;
    }
    return Part::None;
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
        // Distance from the thumb's start to the pointer. A thumb at 40 pressed at 46 gives 6, so
        // moving the pointer to 60 asks for a thumb start of 54; without it the thumb would jump
        // to the pointer.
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
    SetValue(ClassicLook::ScrollValueForThumbAt(
        Bounds(), LookState(fOrientation, fValue, fMin, fMax, fProportion, true),
        AlongAxis(where) - fGrabOffset));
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
        if (delta != 0) {
            const float wanted = fValue + fWheelRest + delta * fSmallStep * kWheelSteps;
            SetValue(wanted);
            fWheelRest = fValue > fMin && fValue < fMax ? wanted - fValue : 0;
        }
        return;
    }
    BView::MessageReceived(message);
}

void BScrollBar::Draw(BRect updateRect) {
    (void)updateRect;
    Painter* painter = RenderPainter();
    if (painter == nullptr)
        return;
    ClassicLook::ScrollBarState state =
        LookState(fOrientation, fValue, fMin, fMax, fProportion, false);
    switch (fPressed) {
    case Part::DecrementArrow:
        state.pressed = ClassicLook::ScrollPart::DecrementArrow;
        break;
    case Part::IncrementArrow:
        state.pressed = ClassicLook::ScrollPart::IncrementArrow;
        break;
    case Part::Thumb:
        state.pressed = ClassicLook::ScrollPart::Thumb;
        break;
    case Part::TrackBefore:
        state.pressed = ClassicLook::ScrollPart::TrackBefore;
        break;
    case Part::TrackAfter:
        state.pressed = ClassicLook::ScrollPart::TrackAfter;
        break;
    case Part::None:
        break;
    }
    ClassicLook::DrawScrollBar(*painter, Bounds(), state);
}

void BScrollBar::GetAccessibleInfo(AccessibleInfo* info) const {
    info->role = AccessibleRole::ScrollBar;
    info->states |= fOrientation == B_HORIZONTAL ? kAccessibleHorizontal : kAccessibleVertical;
}
