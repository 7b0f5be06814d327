#include "tests/soak/SoakSession.h"

#include "tests/soak/SoakViews.h"
#include "tests/soak/Watchdog.h"

#include "app/WindowPTEC.h"
#include "bench/AppProbe.h"
#include "elements/ElementRecord.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BAlert.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BView.h"
#include "toolkit/kernel/IdleTracker.h"
#include "tools/ShotRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// In microseconds, so 5 s: a window that stays locked becomes an error of the action instead of a
// wait without end.
constexpr bigtime_t kLockTimeout = 5'000'000;
// Execute picks a title with `action.a % 5`, so that 5 must follow the number of titles here.
const char* const kTabTitles[] = {"General", "Physical", "Thermodynamical", "Electronic",
                                  "Nuclear"};

// The steady clock keeps a change of the system time out of the measured durations; fractions of a
// millisecond are kept.
double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// These names are the keys of fTimings, so two kinds with the same name would share one row of
// timings.
const char* KindName(SoakAction::Kind kind) {
    using K = SoakAction::Kind;
    switch (kind) {
    case K::Glide:
        return "glide";
    case K::Push:
        return "push";
    case K::ClickTab:
        return "tab";
    case K::ClickField:
        return "field click";
    case K::ClickAbout:
        return "About";
    case K::AnswerAlert:
        return "answer";
    case K::Type:
        return "type";
    case K::Paste:
        return "paste";
    case K::Key:
        return "key";
    case K::Activate:
        return "activate";
    case K::Deactivate:
        return "deactivate";
    case K::HintPress:
        return "hint press";
    case K::HintLeave:
        return "hint leave";
    case K::Wait:
        return "wait";
    }
    return "?";
}

// The kinds whose input goes wherever the keyboard focus is. Perform cannot tell from the action
// alone which view they change, so it looks at the focus before and after them.
bool IsKeyboard(SoakAction::Kind kind) {
    using K = SoakAction::Kind;
    return kind == K::Type || kind == K::Paste || kind == K::Key;
}

// Keeps error messages short when a text is huge: 60 bytes are shown whole, while 61 bytes give
// the first 60 and "... (61 bytes)". The cut counts bytes, so it can fall inside a UTF-8
// character.
std::string Shortened(const std::string& text) {
    return text.size() <= 60
               ? text
               : text.substr(0, 60) + "... (" + std::to_string(text.size()) + " bytes)";
}

} // namespace

using SoakViews::CollectTextViews;
using SoakViews::ScreenCentre;

// Notes the screen positions once under the lock, so that later clicks on these spots need no
// lock. When the window is missing or cannot be locked, everything stays empty and the caller
// learns of it from the first Perform, which locks the window again.
SoakSession::SoakSession() : fRunner(std::make_unique<ShotRunner>()) {
    WindowPTEC* window = fRunner->MainWindow();
    if (window == nullptr || !window->Lock())
        return;
    fButtons = AppProbe::ElementButtons(window);
    AppProbe::AboutButton(window, &fAbout);
    AppProbe::PanelSpots(window, &fSpot1, &fSpot2);
    fOutside = window->ConvertToScreen(BPoint(300, 450)); // on the data pages
    // The texts shown at the start are the first expected ones; from here on a text may differ
    // only for a reason that Perform knows.
    for (BTextView* view : TextViews(window))
        fTexts[view] = std::string(view->Text(), size_t(view->TextLength()));
    window->Unlock();
}

// The application thread waits in the alert while it is up, so the driver could not end
// the application: answer it first.
SoakSession::~SoakSession() {
    if (fRunner->HasEnded() || !fRunner->Driver().IsRunning())
        return;
    // Pushes of About can queue up, so answering one alert may bring up the next. This body runs
    // before fRunner is destroyed, which is why the alerts are gone by the time the runner goes.
    for (int tries = 0; tries < 3 && ModalWindows() > 0; ++tries) {
        ClickAlertButton();
        WaitUntilSettled();
    }
}

// Collects the targets by their field and the other text views by walking the window, so read-only
// and undeclared ones are checked too. The caller holds the window's lock.
std::vector<BTextView*> SoakSession::TextViews(WindowPTEC* window) const {
    std::vector<BTextView*> views;
    for (const RecordFieldTarget& target : kRecordFieldTargets) {
        if (BTextView* view = AppProbe::TargetView(window, target.field))
            views.push_back(view);
    }
    for (int32 i = 0; i < window->CountChildren(); ++i)
        CollectTextViews(window->ChildAt(i), &views);
    // A target can be found both ways. std::unique drops only neighbours that are equal, so the
    // pointers are sorted first; the resulting order says nothing about the layout.
    std::sort(views.begin(), views.end());
    views.erase(std::unique(views.begin(), views.end()), views.end());
    return views;
}

// Asks the headless display and takes no window lock, so it also works while the application
// thread is waiting in the alert.
int SoakSession::ModalWindows() const {
    int count = 0;
    for (const HeadlessWindowInfo& info : fRunner->Screen().Windows()) {
        if (info.windowSpec.kind == DisplayWindowKind::Modal && info.shown)
            ++count;
    }
    return count;
}

// A BRect of height 0 still covers one row of pixels and a negative height covers none, so a
// pop-up counts from height 0 on.
int SoakSession::ShownPopUps() const {
    int count = 0;
    for (const HeadlessWindowInfo& info : fRunner->Screen().Windows()) {
        if (info.windowSpec.kind == DisplayWindowKind::Floating && info.shown &&
            info.frame.Height() >= 0)
            ++count;
    }
    return count;
}

void SoakSession::ClickAt(BPoint screen) {
    HeadlessDisplay& display = fRunner->Screen();
    // The alert stands over the main window, so a click meant for the window may land on
    // it, and on its button.
    for (const HeadlessWindowInfo& info : display.Windows())
        fClickedAlert |= info.id == display.WindowAtPoint(screen) &&
                         info.windowSpec.kind == DisplayWindowKind::Modal;
    display.MovePointer(screen);
    display.PressButton();
    display.ReleaseButton();
}

// True means that a click was sent to a button, not that the alert has closed; the caller has to
// wait and look again. An alert that cannot be locked in time is passed over.
bool SoakSession::ClickAlertButton() {
    for (BWindow* window : fRunner->Driver().Windows()) {
        auto* alert = dynamic_cast<BAlert*>(window);
        if (alert == nullptr || alert->LockWithTimeout(kLockTimeout) != B_OK)
            continue;
        BPoint where;
        bool found = false;
        fRunner->Driver().VisitViews(alert, [&](BView* view, int) {
            if (auto* button = dynamic_cast<BButton*>(view)) {
                where = ScreenCentre(button);
                found = true;
            }
            return found;
        });
        // Released before the click, because the alert's own thread needs the lock to handle it.
        alert->Unlock();
        if (found) {
            ClickAt(where);
            return true;
        }
    }
    return false;
}

// Only sends the input; waiting for its last effects is left to Perform. False means that the
// action could not be carried out, and `plannedMs` receives the time slept on purpose, which
// Perform takes off the duration.
bool SoakSession::Execute(const SoakAction& action, double* plannedMs, std::string* error) {
    using K = SoakAction::Kind;
    HeadlessDisplay& display = fRunner->Screen();
    HeadlessDriver& driver = fRunner->Driver();
    WindowPTEC* window = fRunner->MainWindow();
    if (window == nullptr) {
        *error = "the main window has gone";
        return false;
    }
    // fOutside is where the content point (300, 450) lies on the screen, so the difference is the
    // content origin. With fOutside at (400, 530) the origin is (100, 80), and (10, 20) becomes
    // (110, 100). Both points must match the one used in the constructor.
    auto toScreen = [&](BPoint where) {
        // The main window does not move, so its content origin is known from the start.
        return where + (fOutside - BPoint(300, 450));
    };
    switch (action.kind) {
    case K::Glide:
        driver.Glide(toScreen(BPoint(float(action.a), float(action.b))), std::max(1, action.c));
        break;
    case K::Push: {
        // An ordinal without a button sends nothing. Perform looks it up in the same map and then
        // expects no new texts either.
        auto button = fButtons.find(action.a);
        if (button != fButtons.end())
            ClickAt(button->second);
        break;
    }
    case K::ClickTab: {
        // The remainder maps larger numbers onto the five tabs: 7 gives 2, the Thermodynamical
        // tab. A tab that is not found is not clicked.
        const std::optional<BPoint> where = fRunner->FindTab(kTabTitles[action.a % 5]);
        if (where)
            ClickAt(*where);
        break;
    }
    case K::ClickField: {
        // The lock keeps the page and its views in place while the target is chosen. The index
        // wraps around: with three text views, 7 picks the second one. A page without text views
        // gets no click.
        if (window->LockWithTimeout(kLockTimeout) != B_OK) {
            *error = "cannot lock the main window";
            return false;
        }
        std::vector<BTextView*> views;
        if (BView* page = AppProbe::Page(window, AppProbe::SelectedTab(window)))
            CollectTextViews(page, &views);
        BPoint where;
        if (!views.empty())
            where = ScreenCentre(views[size_t(action.a) % views.size()]);
        window->Unlock();
        if (!views.empty())
            ClickAt(where);
        break;
    }
    case K::ClickAbout:
        ClickAt(fAbout);
        break;
    case K::AnswerAlert:
        // Without an alert there is nothing to answer, so a shortened list that has lost its About
        // click can still be replayed.
        if (!fAlertOpen)
            break;
        if (action.a == 0)
            ClickAlertButton();
        else
            display.PressKeyNamed(action.a == 1 ? "Enter" : "Space");
        break;
    case K::Type: {
        // A tab moves the focus on: the text before it goes to one view, the rest to the
        // next, so every view that had the focus on the way may change.
        size_t from = 0;
        // Each round types up to and including one tab. For "ab\tcd" it sends "ab\t", moves `from`
        // to 3 and leaves "cd" for the call after the loop.
        for (size_t tab = action.text.find('\t'); tab != std::string::npos;
             tab = action.text.find('\t', from)) {
            display.TypeText(action.text.substr(from, tab + 1 - from));
            from = tab + 1;
            // The focus moves only once the tab has been handled; read earlier, CurrentFocus could
            // still name the view before it.
            if (!WaitUntilSettled()) {
                *error = "the application did not become idle within 8 s";
                return false;
            }
            if (window->LockWithTimeout(kLockTimeout) == B_OK) {
                if (auto* focus = dynamic_cast<BTextView*>(window->CurrentFocus()))
                    fFocusedOnTheWay.push_back(focus);
                window->Unlock();
            }
        }
        display.TypeText(action.text.substr(from));
        break;
    }
    case K::Paste:
        // The clipboard must hold the text before the key is pressed, since the paste reads it
        // from there.
        display.SetClipboardText(action.text);
        display.PressKeyNamed("Ctrl+V");
        break;
    case K::Key:
        display.PressKeyNamed(action.text);
        break;
    case K::Activate:
        display.ActivateWindow(fRunner->MainWindowId());
        break;
    case K::Deactivate:
        display.DeactivateAll();
        break;
    case K::HintPress:
    case K::HintLeave: {
        // The first move brings the pointer onto the panel and its effects are waited out, so the
        // pause after the second move is measured from a settled state. The pause decides how far
        // the hint has got when the press or the leave interrupts it.
        display.MovePointer(fSpot1);
        if (!WaitUntilSettled()) {
            *error = "the application did not become idle";
            return false;
        }
        display.MovePointer(fSpot2);
        SleepMs(action.a);
        *plannedMs = action.a;
        if (action.kind == K::HintLeave) {
            driver.Glide(fOutside, 3);
        } else {
            // Without a button for the ordinal the press lands where the pointer already is and
            // pushes no element.
            auto button = fButtons.find(action.b);
            ClickAt(button != fButtons.end() ? button->second : fSpot2);
        }
        break;
    }
    case K::Wait:
        SleepMs(action.a);
        *plannedMs = action.a;
        break;
    }
    return true;
}

bool SoakSession::WaitUntilSettled() {
    // While an alert is up, the looper that opened it waits in its Go(), and the message
    // it handles counts as pending work. Keys can push the About button twice before the
    // first alert takes the keyboard; the second push then waits behind the first alert,
    // pending too. So with alerts up the application has settled once nothing but such
    // messages is pending and the count holds still.
    // Under the watchdog's 10 s, so that a stuck action is reported here, with its name.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    // No count of pending work is -1, so the first pass cannot count as holding still. With one
    // alert and one pending message, passes two to four raise `still` to 3 and the fourth returns
    // true.
    int64 last = -1;
    int still = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fRunner->Driver().TryWaitUntilIdle(20'000))
            return true;
        const int alerts = ModalWindows();
        const int64 pending = IdleTracker::Default().Pending();
        // Allows two pending messages beyond one for each alert; more than that is taken as real
        // work and waited for.
        if (alerts > 0 && pending <= alerts + 2 && pending == last) {
            if (++still >= 3) {
                if (pending > alerts) {
                    if (std::getenv("SOAK_TRACE") != nullptr)
                        std::fprintf(stderr, "soak: pushes wait behind the alert\n");
                    fQueuedAlerts = true;
                }
                return true;
            }
        } else {
            still = 0;
        }
        last = pending;
    }
    return false;
}

bool SoakSession::Perform(const SoakAction& action, std::string* error) {
    using K = SoakAction::Kind;
    WindowPTEC* window = fRunner->MainWindow();
    if (window == nullptr || window->LockWithTimeout(kLockTimeout) != B_OK) {
        *error = "cannot lock the main window";
        return false;
    }
    // Keys reach only the focus view of the active window; while the alert is up they go
    // to the alert, until they answer it.
    // An alert that keys answer gives the keyboard back to the main window mid-action.
    const bool keysReachMain =
        IsKeyboard(action.kind) &&
        (fAlertOpen || fRunner->Screen().ActiveWindow() == fRunner->MainWindowId());
    std::vector<BTextView*> mayChange;
    BView* focusBefore = window->CurrentFocus();
    if (keysReachMain) {
        if (auto* focus = dynamic_cast<BTextView*>(focusBefore))
            mayChange.push_back(focus);
    }
    window->Unlock();

    // A click fills the pages only when it lands on the main window: not while the
    // alert is up, nor where a pop-up covers the button.
    int filledOrdinal = 0;
    if ((action.kind == K::Push || (action.kind == K::HintPress && action.b != 0)) && !fAlertOpen) {
        const int ordinal = action.kind == K::Push ? action.a : action.b;
        auto button = fButtons.find(ordinal);
        if (button != fButtons.end() &&
            fRunner->Screen().WindowAtPoint(button->second) == fRunner->MainWindowId())
            filledOrdinal = ordinal;
    }
    const bool aboutLands = action.kind == K::ClickAbout && !fAlertOpen &&
                            fRunner->Screen().WindowAtPoint(fAbout) == fRunner->MainWindowId();

    bool keysPushButtons = false;
    bool alertActive = false;
    if (fAlertOpen) {
        const NativeWindowId active = fRunner->Screen().ActiveWindow();
        for (const HeadlessWindowInfo& info : fRunner->Screen().Windows())
            alertActive |= info.id == active && info.windowSpec.kind == DisplayWindowKind::Modal;
    }

    fFocusedOnTheWay.clear();
    fClickedAlert = false;
    const double start = NowMs();
    double planned = 0;
    if (!Execute(action, &planned, error))
        return false;
    const bool idle = WaitUntilSettled();
    if (!idle) {
        *error = "the application did not become idle within 8 s";
        std::fprintf(stderr, "soak: not idle after: %s; the threads are:\n",
                     action.Describe().c_str());
        Watchdog::DumpStacks();
        return false;
    }
    const double took = NowMs() - start - planned;
    fLastDuration = took;
    Timing& timing = fTimings[KindName(action.kind)];
    ++timing.count;
    timing.total += took;
    if (took > timing.max) {
        timing.max = took;
        timing.slowest = action.Describe();
    }

    if (keysReachMain) {
        if (window->LockWithTimeout(kLockTimeout) != B_OK) {
            *error = "cannot lock the main window";
            return false;
        }
        BView* focusAfter = window->CurrentFocus();
        mayChange.insert(mayChange.end(), fFocusedOnTheWay.begin(), fFocusedOnTheWay.end());
        keysPushButtons = !fFocusedOnTheWay.empty();
        if (auto* focus = dynamic_cast<BTextView*>(focusAfter))
            mayChange.push_back(focus);
        window->Unlock();
        // Space and Enter push a focused button, and keys move the focus: an element
        // button may then fill the pages and the About button bring up its alert.
        keysPushButtons = keysPushButtons || focusBefore != focusAfter ||
                          dynamic_cast<BTextView*>(focusBefore) == nullptr;
    }

    // The alert.
    const int modal = ModalWindows();
    if (modal > 1) {
        *error = std::to_string(modal) + " alerts are up";
        return false;
    }
    if (aboutLands) {
        if (modal != 1) {
            *error = "the About button brought up no alert";
            return false;
        }
        fAlertOpen = true;
    } else if (action.kind == K::AnswerAlert && fAlertOpen) {
        // Enter answers it through its default button when the alert has the keyboard
        // focus; Space only pushes a button that has the focus, which none has at first.
        if (modal != 0 && !fQueuedAlerts && (action.a == 0 || (action.a == 1 && alertActive))) {
            *error = "the alert is still up after it was answered";
            return false;
        }
        fAlertOpen = modal != 0;
        fQueuedAlerts = fQueuedAlerts && fAlertOpen;
    } else if (IsKeyboard(action.kind) && (fAlertOpen || keysPushButtons)) {
        // Enter or Space answer it; keys that bring it up may push About more than once.
        if (!fAlertOpen && modal == 1)
            fQueuedAlerts = true;
        fAlertOpen = modal == 1;
    } else if (fClickedAlert && fAlertOpen) {
        fAlertOpen = modal != 0;
    } else if (modal != (fAlertOpen ? 1 : 0)) {
        *error = fAlertOpen ? "the alert went away unanswered" : "an alert came up unasked";
        return false;
    }

    // The hint.
    const int popUps = ShownPopUps();
    if (popUps > 1) {
        *error = std::to_string(popUps) + " hint pop-ups are shown";
        return false;
    }
    if ((action.kind == K::HintPress || action.kind == K::HintLeave) && popUps != 0) {
        *error = "the hint pop-up is still shown after a press or a leave";
        return false;
    }
    if (keysPushButtons && window->LockWithTimeout(kLockTimeout) == B_OK) {
        const AppProbe::Texts texts = AppProbe::TargetTexts(window);
        window->Unlock();
        for (int ordinal = 1; ordinal <= 2; ++ordinal) {
            if (texts == AppProbe::RecordTexts(*FindElementRecord(ordinal)))
                filledOrdinal = ordinal;
        }
    }
    return Check(action, mayChange, filledOrdinal != 0, filledOrdinal, error);
}

// Enters a pushed element's texts into fTexts first and compares afterwards, all under one lock so
// that the texts belong to one moment. An ordinal without a record leaves fTexts alone, so the
// targets must then keep what they showed.
bool SoakSession::Check(const SoakAction&, const std::vector<BTextView*>& mayChange, bool filled,
                        int filledOrdinal, std::string* error) {
    WindowPTEC* window = fRunner->MainWindow();
    if (window == nullptr || window->LockWithTimeout(kLockTimeout) != B_OK) {
        *error = "cannot lock the main window";
        return false;
    }
    if (filled) {
        if (const ElementRecord* record = FindElementRecord(filledOrdinal)) {
            for (const RecordFieldTarget& target : kRecordFieldTargets) {
                if (BTextView* view = AppProbe::TargetView(window, target.field))
                    fTexts[view] = record->Text(target.field);
            }
        }
    }
    // A mismatch leaves the loop with `break` and not with a return, so that the window is always
    // unlocked below.
    bool ok = true;
    for (BTextView* view : TextViews(window)) {
        const std::string actual(view->Text(), size_t(view->TextLength()));
        RecordField field{};
        const std::string name = AppProbe::FieldOfView(window, view, &field)
                                     ? std::string(TargetOf(field).fieldName)
                                     : "a text view";
        // Comes before the comparison so that it also covers views that were allowed to change,
        // whose text is otherwise accepted as it is.
        if (!IsValidUtf8(actual)) {
            *error = name + " holds invalid UTF-8: \"" + Shortened(actual) + "\"";
            ok = false;
            break;
        }
        auto known = fTexts.find(view);
        const bool changeable =
            std::find(mayChange.begin(), mayChange.end(), view) != mayChange.end();
        // A view seen for the first time has nothing to be compared with; its present text becomes
        // the expected one.
        if (known == fTexts.end()) {
            fTexts[view] = actual;
        } else if (changeable && view->IsEditable()) {
            known->second = actual;
        } else if (known->second != actual) {
            *error = name + (changeable ? " is read-only but changed" : " changed untouched") +
                     ": expected \"" + Shortened(known->second) + "\", shows \"" +
                     Shortened(actual) + "\"";
            ok = false;
            break;
        }
    }
    window->Unlock();
    return ok;
}

// Waits only after the first move. It returns right after the second, so the caller can act while
// the hint is still on its way.
void SoakSession::StartHint() {
    fRunner->Screen().MovePointer(fSpot1);
    WaitUntilSettled();
    fRunner->Screen().MovePointer(fSpot2);
}

bool SoakSession::Close(bool systemQuit, std::string* error) {
    HeadlessDriver& driver = fRunner->Driver();
    WindowPTEC* window = fRunner->MainWindow();
    if (window == nullptr) {
        *error = "no main window to close";
        return false;
    }
    if (systemQuit)
        fRunner->Screen().RequestQuit();
    else
        driver.RequestClose(window);
    // Every wait stays under the watchdog's 10 s. Keys may have pushed About more than
    // once, so one answered alert can make way for the next.
    for (int round = 0; round < 6; ++round) {
        // An end is not expected while an alert is up, so that wait lasts only 0.3 s before the
        // alert is answered; without one the application gets the full 8 s.
        const bool alertUp = ModalWindows() > 0;
        if (driver.WaitForEnd(alertUp ? 300'000 : 8'000'000))
            return true;
        // Counted again because an alert may have come up during the wait; then it is answered
        // below and the end is waited for in the next round.
        if (!alertUp && ModalWindows() == 0) {
            *error = "the application did not end within 8 s of the close request";
            return false;
        }
        // While an alert is up the main window takes no close request and the
        // application thread waits in the alert: answer it, then ask again.
        if (!ClickAlertButton()) {
            *error = "the application did not end and its alert has no button";
            return false;
        }
        fAlertOpen = false;
        WaitUntilSettled();
        // The window is asked again only if it still exists and no further alert has taken its
        // place. The system's quit request is sent just once.
        if (!systemQuit && !fRunner->HasEnded() && driver.IsRunning() && ModalWindows() == 0 &&
            driver.HasWindow(window))
            driver.RequestClose(window);
    }
    *error = "the application did not end after its alerts were answered";
    return false;
}
