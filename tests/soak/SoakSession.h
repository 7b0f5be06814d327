#pragma once

#include "tests/soak/SoakAction.h"
#include "toolkit/support/BPoint.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BTextView;
class ShotRunner;
class WindowPTEC;

// The real application on the headless display, driven by soak actions and checked
// after every one against a model of what a user should see:
// - every target shows the texts of the last element pushed that has data, except the
//   targets typed into since, which keep what was typed;
// - every text stays well-formed UTF-8, and read-only text never changes;
// - at most one hint pop-up is shown, and none once a press or a leave has ended it;
// - the About alert is up exactly while it has not been answered.
class SoakSession {
public:
    // Starts the application; returns once its main window is up and idle.
    SoakSession();
    ~SoakSession();
    SoakSession(const SoakSession&) = delete;
    SoakSession& operator=(const SoakSession&) = delete;

    // Performs one action, waits until the application is idle and checks the model.
    // False with `error` set on the first mismatch.
    bool Perform(const SoakAction& action, std::string* error);

    // Asks the application to end at this moment, as a user closing the window would
    // (the About alert, while it is up, is answered first when the close is refused);
    // false with `error` set when it does not end.
    bool Close(bool systemQuit, std::string* error);

    // How long each kind of action took, from its input to idle (its planned waits left
    // out), in milliseconds.
    struct Timing {
        int count = 0;
        double total = 0;
        double max = 0;
        std::string slowest;
    };
    const std::map<std::string, Timing>& Timings() const { return fTimings; }

    // Moves the pointer onto the panel's background and once more inside it, which
    // starts the hint when the window is active; does not wait for it.
    void StartHint();

    // The time the last action took from its input to idle, in milliseconds.
    double LastDuration() const { return fLastDuration; }

    bool AlertOpen() const { return fAlertOpen; }
    ShotRunner& Runner() { return *fRunner; }

private:
    // Waits until the application is idle, or idle but for work held up behind an
    // alert; false after 8 s.
    bool WaitUntilSettled();
    bool Execute(const SoakAction& action, double* plannedMs, std::string* error);
    bool Check(const SoakAction& action, const std::vector<BTextView*>& mayChange, bool filled,
               int filledOrdinal, std::string* error);
    std::vector<BTextView*> TextViews(WindowPTEC* window) const;
    int ModalWindows() const;
    int ShownPopUps() const;
    bool ClickAlertButton();
    void ClickAt(BPoint screen);

    std::unique_ptr<ShotRunner> fRunner;
    std::map<int, BPoint> fButtons; // element ordinal to screen centre
    BPoint fAbout;
    BPoint fSpot1, fSpot2, fOutside;
    std::map<const BTextView*, std::string> fTexts;
    double fLastDuration = 0;
    bool fAlertOpen = false;
    bool fQueuedAlerts = false;               // more pushes of About may wait behind the alert
    std::vector<BTextView*> fFocusedOnTheWay; // text views a typed tab passed through
    bool fClickedAlert = false;               // the action clicked on the alert
    std::map<std::string, Timing> fTimings;
};
