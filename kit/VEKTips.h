#pragma once

#include "toolkit/app/BMessageFilter.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/kernel/Semaphore.h"
#include "toolkit/kernel/Thread.h"

#include <atomic>
#include <memory>
#include <vector>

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
    // The tip shows in its own pop-up; the view itself is nothing to see.
    void GetAccessibleInfo(AccessibleInfo* info) const override;

    void SetLabel(const char* label);
    void SetStartTime(int32 milliseconds);
    void SetRunningTime(int32 milliseconds);
    int32 StartTime() const;
    int32 RunningTime() const;
    void Activate(bool on);

private:
    // Takes the engine out of the watched view's filters and ends its tooltips.
    void ReleaseEngine();

    const char* fLabel;
    VEKTipsEngine* fEngine; // owned here while not installed; the watched view owns it while it is
    int32 fStartTime;
    int32 fRunningTime;
    bool fInstalled;
    bool fAttached;
    BView* fWatched; // the view whose filters hold the engine
};

// The record a tooltip thread works from; one per tooltip. The engine and the thread
// share it, so it lives until both are done with it.
struct TipsRecord {
    TipsRecord();
    ~TipsRecord();
    TipsRecord(const TipsRecord&) = delete;
    TipsRecord& operator=(const TipsRecord&) = delete;

    // Sets cancel and ends the thread's wait at once.
    void Cancel();

    BView* view;
    const char* label;
    BPoint where; // screen coordinates
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{false};
    int32 startTime;
    int32 runningTime;
    std::atomic<bool> ended{false}; // the thread has done its last step
    sem_id wake;                    // released with each cancel, so that a wait ends
};

class VEKTipsEngine : public BMessageFilter {
public:
    VEKTipsEngine(const char* label, int32 startTime, int32 runningTime, BView* view);
    // Cancels every tooltip it started and waits for their threads.
    ~VEKTipsEngine() override;

    filter_result Filter(BMessage* message, BHandler** target) override;
    void MouseMoved(BPoint where, uint32 transit);

    void SetLabel(const char* label);
    void SetStartTime(int32 milliseconds);
    void SetRunningTime(int32 milliseconds);

private:
    struct Tip {
        std::shared_ptr<TipsRecord> record;
        thread_id thread;
    };

    void Start(BPoint where);
    // Cancels the latest tooltip and waits until its thread has ended.
    void CancelLatest();

    BView* fView;
    const char* fLabel;
    std::shared_ptr<TipsRecord> fRecord;
    bool fActive;
    thread_id fThread;
    int32 fStartTime;
    int32 fRunningTime;
    // Tooltips that were superseded by a later one while they may still run.
    std::vector<Tip> fEarlier;
};

// The pop-up: 0 high at first, unrolled downward by its animation thread.
class VEKTipsWindow : public BWindow {
public:
    VEKTipsWindow(BView* view, BPoint where, const char* text);
    ~VEKTipsWindow() override;

    // Must be called with the window locked. Stops the animation and waits for it to
    // end before the window goes.
    void Quit() override;
    void GetAccessibleInfo(AccessibleInfo* info) const override;

    // How many 2-pixel steps unroll a pop-up whose height member is `height`; the
    // last step leaves it 2 x UnrollSteps(height) high.
    static int32 UnrollSteps(float height);

private:
    friend int32 movewindow_thread(void* data);

    const char* fText;
    thread_id fAnimationThread;
    float fHeight;
    float fWidth;
    std::atomic<bool> fStop;
    std::atomic<bool> fAnimating;
    sem_id fWake; // released by Quit, so that the animation's pause ends at once
};

// `data` is a heap-allocated std::shared_ptr<TipsRecord>, which the thread takes over.
int32 tips_thread(void* data);
int32 movewindow_thread(void* data);
