#pragma once

#include "toolkit/app/BMessageFilter.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/kernel/Thread.h"

// A tooltip: a view without size that, once attached, watches its parent's mouse
// messages through a VEKTipsEngine filter and shows its label in a pale-yellow pop-up
// below the pointer after a delay.
class VEKTipsEngine;

class VEKTips : public BView {
public:
    explicit VEKTips(const char* label);
    ~VEKTips() override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;

    void SetLabel(const char* label);
    void SetStartTime(int32 milliseconds);
    void SetRunningTime(int32 milliseconds);
    int32 StartTime() const;
    int32 RunningTime() const;
    void Activate(bool on);

private:
    const char* fLabel;
    VEKTipsEngine* fEngine;
    int32 fStartTime;
    int32 fRunningTime;
    bool fInstalled;
    bool fAttached;
};

// The record a tooltip thread works from; one per tooltip.
struct TipsRecord {
    BView* view;
    const char* label;
    BPoint where; // screen coordinates
    bool cancel;
    bool running;
    int32 startTime;
    int32 runningTime;
};

class VEKTipsEngine : public BMessageFilter {
public:
    VEKTipsEngine(const char* label, int32 startTime, int32 runningTime, BView* view);
    ~VEKTipsEngine() override;

    filter_result Filter(BMessage* message, BHandler** target) override;
    void MouseMoved(BPoint where, uint32 transit);

    void SetLabel(const char* label);
    void SetStartTime(int32 milliseconds);
    void SetRunningTime(int32 milliseconds);

private:
    BView* fView;
    const char* fLabel;
    TipsRecord* fRecord;
    bool fActive;
    thread_id fThread;
    int32 fStartTime;
    int32 fRunningTime;
};

// The pop-up: 0 high at first, unrolled downward by its animation thread.
class VEKTipsWindow : public BWindow {
public:
    VEKTipsWindow(BView* view, BPoint where, const char* text);
    ~VEKTipsWindow() override;

    // Must be called with the window locked.
    void Quit() override;

private:
    friend int32 movewindow_thread(void* data);

    thread_id fAnimationThread;
    float fHeight;
    float fWidth;
    bool fStop;
    bool fAnimating;
};

int32 tips_thread(void* data);
int32 movewindow_thread(void* data);
