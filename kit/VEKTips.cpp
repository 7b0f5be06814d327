#include "kit/VEKTips.h"

#include "toolkit/accessibility/AccessibleInfo.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/app/BMessenger.h"
#include "toolkit/interface/BFont.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/kernel/SystemTime.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32 kDefaultStartTime = 150;    // milliseconds
constexpr int32 kDefaultRunningTime = 2000; // milliseconds
constexpr float kPopUpOffset = 20;          // below the pointer
constexpr float kInitialWidth = 70;
constexpr float kTextInset = 3;
constexpr bigtime_t kUnrollPause = 12000; // microseconds between 2-pixel steps
constexpr bigtime_t kLockAttempt = 1000;  // how long the animation waits for the lock at once

// Waits until `deadline` (a reading of system_time()) unless `stop` is set first, and
// false when it is. `wake` is released by whoever sets the flag, so a stop ends the
// wait at once, with no wake-ups before it. Without a semaphore it naps 1 ms at a time.
bool WaitUnlessStopped(const std::atomic<bool>& stop, sem_id wake, bigtime_t deadline) {
    while (!stop.load()) {
        const bigtime_t now = system_time();
        if (now >= deadline)
            break;
        const status_t status = acquire_sem_etc(wake, 1, B_ABSOLUTE_TIMEOUT, deadline);
        if (status == B_TIMED_OUT)
            break;
        if (status != B_OK)
            snooze(std::min<bigtime_t>(1000, deadline - now));
    }
    return !stop.load();
}

// The end is a deadline rather than a count of naps, so a wait never stretches.
bool WaitMilliseconds(const TipsRecord& record, int32 milliseconds) {
    if (milliseconds <= 0)
        return !record.cancel.load();
    return WaitUnlessStopped(record.cancel, record.wake,
                             system_time() + bigtime_t(milliseconds) * 1000);
}

} // namespace

// VEKTips

VEKTips::VEKTips(const char* label)
    : BView(BRect(0, 0, 0, 0), "VEKTips", B_FOLLOW_NONE, 0), fLabel(label), fEngine(nullptr),
      fStartTime(kDefaultStartTime), fRunningTime(kDefaultRunningTime), fInstalled(false),
      fAttached(false), fWatched(nullptr) {}

VEKTips::~VEKTips() {
    ReleaseEngine();
}

void VEKTips::AttachedToWindow() {
    BView* parent = Parent();
    if (parent == nullptr)
        return;
    ReleaseEngine();
    fEngine = new VEKTipsEngine(fLabel, fStartTime, fRunningTime, parent);
    fWatched = parent;
    parent->AddFilter(fEngine);
    fInstalled = true;
    fAttached = true;
}

void VEKTips::DetachedFromWindow() {
    ReleaseEngine();
}

void VEKTips::ReleaseEngine() {
    if (fEngine == nullptr)
        return;
    if (fInstalled && fWatched != nullptr)
        fWatched->RemoveFilter(fEngine);
    // The engine's destructor cancels its tooltips and waits for their threads, which
    // use the watched view and must not outlive it.
    delete fEngine;
    fEngine = nullptr;
    fWatched = nullptr;
    fInstalled = false;
    fAttached = false;
}

void VEKTips::SetLabel(const char* label) {
    fLabel = label;
    if (fEngine != nullptr)
        fEngine->SetLabel(label);
}

void VEKTips::SetStartTime(int32 milliseconds) {
    fStartTime = milliseconds;
    if (fEngine != nullptr)
        fEngine->SetStartTime(milliseconds);
}

void VEKTips::SetRunningTime(int32 milliseconds) {
    fRunningTime = milliseconds;
    if (fEngine != nullptr)
        fEngine->SetRunningTime(milliseconds);
}

int32 VEKTips::StartTime() const {
    return fStartTime;
}

int32 VEKTips::RunningTime() const {
    return fRunningTime;
}

void VEKTips::Activate(bool on) {
    if (!fAttached || fEngine == nullptr || fWatched == nullptr)
        return;
    if (fInstalled && !on) {
        fWatched->RemoveFilter(fEngine);
        fInstalled = false;
    } else if (!fInstalled && on) {
        fWatched->AddFilter(fEngine);
        fInstalled = true;
    }
}

// TipsRecord

TipsRecord::TipsRecord()
    : view(nullptr), label(nullptr), startTime(0), runningTime(0),
      wake(create_sem(0, "tips wake")) {}

TipsRecord::~TipsRecord() {
    delete_sem(wake);
}

void TipsRecord::Cancel() {
    cancel = true;
    release_sem(wake);
}

// VEKTipsEngine

VEKTipsEngine::VEKTipsEngine(const char* label, int32 startTime, int32 runningTime, BView* view)
    : BMessageFilter(B_PROGRAMMED_DELIVERY, B_LOCAL_SOURCE), fView(view), fLabel(label),
      fActive(false), fThread(-1), fStartTime(startTime), fRunningTime(runningTime) {}

VEKTipsEngine::~VEKTipsEngine() {
    if (fRecord != nullptr && fThread >= 0)
        fEarlier.push_back({fRecord, fThread});
    for (const Tip& tip : fEarlier)
        tip.record->Cancel();
    for (const Tip& tip : fEarlier) {
        status_t status;
        wait_for_thread(tip.thread, &status);
    }
}

filter_result VEKTipsEngine::Filter(BMessage* message, BHandler** /*target*/) {
    switch (message->what) {
    case B_MOUSE_MOVED: {
        BPoint where;
        int32 transit = -1;
        message->FindPoint("be:view_where", &where);
        message->FindInt32("be:transit", &transit);
        MouseMoved(where, uint32(transit));
        break;
    }
    case B_MOUSE_DOWN:
        if (fActive) {
            fView->SetEventMask(0, 0);
            CancelLatest();
        }
        break;
    default:
        break;
    }
    return B_DISPATCH_MESSAGE;
}

void VEKTipsEngine::MouseMoved(BPoint where, uint32 transit) {
    switch (transit) {
    case B_ENTERED_VIEW:
        fActive = false;
        break;
    case B_INSIDE_VIEW:
        Start(where);
        break;
    case B_EXITED_VIEW:
    case B_OUTSIDE_VIEW:
        fView->SetEventMask(0, 0);
        if (fActive)
            CancelLatest();
        fActive = false;
        break;
    default:
        break;
    }
}

void VEKTipsEngine::Start(BPoint where) {
    BWindow* window = fView->Window();
    bool windowActive = false;
    if (window != nullptr && window->Lock()) {
        windowActive = window->IsActive();
        window->Unlock();
    }
    if (!windowActive || fActive)
        return;

    fView->SetEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    fActive = true;

    // A tooltip that an entered code left running goes on by itself; keep its thread
    // so that it can be waited for, and forget those that have finished.
    if (fRecord != nullptr && fThread >= 0)
        fEarlier.push_back({fRecord, fThread});
    std::erase_if(fEarlier, [](const Tip& tip) {
        if (!tip.record->ended.load())
            return false;
        status_t status;
        wait_for_thread(tip.thread, &status);
        return true;
    });

    auto record = std::make_shared<TipsRecord>();
    record->view = fView;
    record->label = fLabel;
    record->where = fView->ConvertToScreen(where);
    record->startTime = fStartTime;
    record->runningTime = fRunningTime;
    fRecord = record;
    fThread = -1;

    auto* shared = new std::shared_ptr<TipsRecord>(record);
    const thread_id thread =
        spawn_thread(tips_thread, fLabel != nullptr ? fLabel : "", B_NORMAL_PRIORITY, shared);
    if (thread < 0) {
        delete shared;
        return;
    }
    fThread = thread;
    resume_thread(thread);
}

void VEKTipsEngine::CancelLatest() {
    if (fRecord == nullptr)
        return;
    fRecord->Cancel();
    // The thread ends at once. It locks only its pop-up, never the watched
    // view's window, so waiting here with that window locked cannot deadlock.
    if (fThread >= 0) {
        status_t status;
        wait_for_thread(fThread, &status);
        fThread = -1;
    }
}

void VEKTipsEngine::SetLabel(const char* label) {
    fLabel = label;
}

void VEKTipsEngine::SetStartTime(int32 milliseconds) {
    fStartTime = milliseconds;
}

void VEKTipsEngine::SetRunningTime(int32 milliseconds) {
    fRunningTime = milliseconds;
}

// VEKTipsWindow

VEKTipsWindow::VEKTipsWindow(BView* view, BPoint where, const char* text)
    : BWindow(
          BRect(where.x, where.y + kPopUpOffset, where.x + kInitialWidth, where.y + kPopUpOffset),
          "", B_BORDERED_WINDOW_LOOK, B_FLOATING_SUBSET_WINDOW_FEEL, B_AVOID_FRONT,
          B_CURRENT_WORKSPACE),
      fText(text != nullptr ? text : ""), fAnimationThread(-1), fHeight(0), fWidth(0), fStop(false),
      fAnimating(false), fWake(create_sem(0, "tips unroll")) {
    if (text == nullptr)
        text = "";
    // Held until the animation thread's id is stored, so that a Quit arriving on the
    // window's own thread sees the whole window.
    Lock();
    SetSizeLimits(0, 16384, 0, 16384);

    BRect frame = Bounds();
    frame.bottom += 40;
    const BRect textRect = frame.InsetByCopy(kTextInset, kTextInset);
    BTextView* textView = new BTextView(frame, "", textRect, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    textView->SetAlignment(B_ALIGN_LEFT);
    textView->SetViewColor(255, 255, 150, 255);
    textView->MakeResizable(true);
    textView->MakeEditable(false);
    textView->MakeSelectable(false);
    AddChild(textView);

    BFont font;
    textView->GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    fHeight = height.ascent + height.descent + 2 * kTextInset;
    fWidth = font.StringWidth(text) + 2 * kTextInset;

    textView->SetText(text);
    ResizeTo(fWidth, 0);
    MoveBy(-fWidth * 0.5f, 0);
    if (view != nullptr && view->Window() != nullptr)
        AddToSubset(view->Window());
    Show();

    fStop = false;
    fAnimating = true;
    fAnimationThread = spawn_thread(movewindow_thread, Title(), B_NORMAL_PRIORITY, this);
    if (fAnimationThread < 0)
        fAnimating = false;
    else
        resume_thread(fAnimationThread);
    Unlock();
}

VEKTipsWindow::~VEKTipsWindow() {
    delete_sem(fWake);
}

void VEKTipsWindow::Quit() {
    // The animation gives up its lock attempts once stop is set, so waiting for it with
    // the window locked cannot deadlock; the window is deleted only after it has ended.
    fStop = true;
    release_sem(fWake);
    if (fAnimationThread >= 0) {
        status_t status;
        wait_for_thread(fAnimationThread, &status);
        fAnimationThread = -1;
    }
    BWindow::Quit();
}

int32 VEKTipsWindow::UnrollSteps(float height) {
    if (!(height * 0.5f > 0))
        return 0;
    return int32(std::ceil(height * 0.5f));
}

// Thread functions

int32 tips_thread(void* data) {
    const std::unique_ptr<std::shared_ptr<TipsRecord>> shared(
        static_cast<std::shared_ptr<TipsRecord>*>(data));
    TipsRecord& record = **shared;
    record.running = true;

    if (WaitMilliseconds(record, record.startTime)) {
        auto* popUp = new VEKTipsWindow(record.view, record.where, record.label);
        // From here on the pop-up is reached only through a messenger: the
        // application's quit path may close it while this thread waits.
        const BMessenger messenger(nullptr, popUp);
        WaitMilliseconds(record, record.runningTime);
        if (messenger.LockTarget()) {
            BLooper* looper = nullptr;
            messenger.Target(&looper);
            if (looper != nullptr)
                static_cast<VEKTipsWindow*>(looper)->Quit();
        }
    }

    record.running = false;
    record.ended = true;
    return 0;
}

int32 movewindow_thread(void* data) {
    auto* window = static_cast<VEKTipsWindow*>(data);
    const int32 steps = VEKTipsWindow::UnrollSteps(window->fHeight);
    for (int32 k = 1; k <= steps && !window->fStop.load(); ++k) {
        // Quit waits for this thread while it holds the lock, so never wait for the
        // lock for long: give up as soon as stop is set.
        bool locked = false;
        while (!window->fStop.load()) {
            const status_t status = window->LockWithTimeout(kLockAttempt);
            if (status == B_OK) {
                locked = true;
                break;
            }
            if (status != B_TIMED_OUT)
                break;
        }
        if (!locked)
            break;
        if (!window->fStop.load())
            window->ResizeTo(window->fWidth, 2.0f * float(k));
        window->Unlock();
        WaitUnlessStopped(window->fStop, window->fWake, system_time() + kUnrollPause);
    }
    window->fAnimating = false;
    return 0;
}

void VEKTips::GetAccessibleInfo(AccessibleInfo* info) const {
    info->ignored = true;
}

void VEKTipsWindow::GetAccessibleInfo(AccessibleInfo* info) const {
    BWindow::GetAccessibleInfo(info);
    info->role = AccessibleRole::ToolTip;
    info->name = fText;
}
