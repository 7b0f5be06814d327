/*
 * Drives a program on a real desktop with a seeded list of input and judges it from outside, by
 * its clipboard, its screen and its process figures. Run reads the layout, starts the program,
 * makes the whole list with Generate and passes it action by action to Perform, with samples and
 * checks in between; then it measures the idle program and ends it with SIGTERM. Perform and Check
 * share the open tab and the last pointer position, which both must keep up to date because later
 * clicks and glides start from them. A failed input command is only counted, while a failed check,
 * tried twice, ends the run.
 */
#include "tests/soak/DesktopSoak.h"

#include "tests/e2e/NumberedText.h"
#include "tests/soak/DesktopTarget.h"
#include "tests/soak/SoakGenerator.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Content size of the main window, and the height of a title bar above it.
constexpr int kWindowWidth = 788;
constexpr int kWindowHeight = 549;
// Points are counted from the content's top left corner, so Perform negates this to reach the bar:
// a press there has y -12.
constexpr int kTitleBarMiddle = 12;
// The element ordinal of helium, and what its name field then holds.
constexpr int kHelium = 2;
const char* const kHeliumName = "Helium";
// How long a read-back of the clipboard may take to show the expected text: generous,
// since a sanitized program on a loaded machine is slow.
constexpr auto kReadBackTimeout = std::chrono::seconds(8);

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A size for another client's clipboard text: mostly small, now and then large, up to
// 2 MiB.
int ClipboardSize(std::mt19937_64& random) {
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // One draw out of ten picks the band: 10% empty, 30% up to 200 bytes, 20% from 1 to 64 KiB,
    // 20% from 64 to 512 KiB, 10% from there to one byte short of 2 MiB, and 10% exactly 2 MiB.
    // The two ends have cases of their own because an even draw over the range would hardly ever
    // hit them.
    switch (uniform(0, 9)) {
    case 0:
        return 0;
    case 1:
    case 2:
    case 3:
        return uniform(1, 200);
    case 4:
    case 5:
        return uniform(1 << 10, 64 << 10);
    case 6:
    case 7:
        return uniform(64 << 10, 512 << 10);
    case 8:
        return uniform(512 << 10, (2 << 20) - 1);
    default:
        return 2 << 20;
    }
}

// Gives the name by which Pid looks for the program below its wrapper: "/opt/bin/tool" gives
// "tool", and a path without a slash stays whole.
std::string ProgramName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The meaning of a to d depends on extra. A wheel action with a 4, b 3, c 100 and d 50 reads "3
// wheel clicks up at 100,50". The clipboard size is the one drawn, before Perform cuts it to
// maxClipboard.
std::string DesktopSoak::Action::Describe() const {
    const std::string sa = std::to_string(a), sb = std::to_string(b);
    const std::string sc = std::to_string(c), sd = std::to_string(d);
    switch (extra) {
    case Extra::None:
        return soak.Describe();
    case Extra::FocusAway:
        return "another window takes the focus for " + sa + " ms";
    case Extra::OutsideClipboard:
        return "another client owns the clipboard with " + sa + " bytes, then Ctrl+V";
    case Extra::TitleBarPress:
        return "press button " + sb + " on the title bar at x " + sa;
    case Extra::Drag:
        return "drag from " + sa + "," + sb + " to " + sc + "," + sd;
    case Extra::Wheel:
        return sb + " wheel clicks " + (a == 4 ? "up" : "down") + " at " + sc + "," + sd;
    }
    return "?";
}

// Actions are drawn strictly one after another, so a shorter list is the beginning of a longer one
// with the same seed and titleBar. Run relies on this when it gives the number of actions done as
// the count for a replay. Adding, removing or reordering a draw changes the list that a known seed
// stands for.
std::vector<DesktopSoak::Action> DesktopSoak::Generate(uint64_t seed, size_t count, bool titleBar) {
    SoakGenerator generator(seed);
    // The desktop's own choices come from a stream of their own, so that the headless
    // actions are those of the headless soak with the same seed.
    std::mt19937_64 random(seed * 0x9e3779b97f4a7c15ull + 1);
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    using K = SoakAction::Kind;
    using E = Action::Extra;
    std::vector<Action> actions;
    actions.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Action action;
        action.soak = generator.Next();
        // Drawn for each action, whatever its kind, and before the draws that depend on the kind.
        const int pick = uniform(0, 99);
        switch (action.soak.kind) {
        // Replaced every time, which is why Perform has nothing to do for a plain Deactivate.
        case K::Deactivate:
            action.extra = E::FocusAway;
            action.a = uniform(0, 300);
            break;
        case K::Paste:
            // Half of the pastes keep the generator's own text; the others get a size from
            // ClipboardSize.
            if (pick < 50) {
                action.extra = E::OutsideClipboard;
                action.a = ClipboardSize(random);
            }
            break;
        case K::Glide:
            // Of 100 glides about 20 become drags and 15 turn the wheel; the remaining 65 stay
            // plain glides.
            if (pick < 20) {
                action.extra = E::Drag;
                action.a = uniform(0, kWindowWidth - 1);
                action.b = uniform(0, kWindowHeight - 1);
                action.c = uniform(0, kWindowWidth - 1);
                action.d = uniform(0, kWindowHeight - 1);
            } else if (pick < 35) {
                action.extra = E::Wheel;
                action.a = uniform(4, 5);
                action.b = uniform(1, 5);
                action.c = uniform(0, kWindowWidth - 1);
                action.d = uniform(0, kWindowHeight - 1);
            }
            break;
        case K::Activate:
        case K::Wait:
            // A press on the title bar is how a user activates a window, and where a
            // window manager starts a move or opens its menu.
            if (titleBar && pick < 60) {
                action.extra = E::TitleBarPress;
                // x runs from 20 to 668, which keeps the press off both ends of the bar.
                action.a = uniform(20, kWindowWidth - 120);
                // pick is below 60 here, so 45 of 60 presses, three in four, use button 1 and the
                // rest button 3.
                action.b = pick < 45 ? 1 : 3;
            }
            break;
        default:
            break;
        }
        actions.push_back(action);
    }
    return actions;
}

// Keeps a reference to the options, not a copy, so they must outlive the object. Run's parameter
// does so for the local object it makes.
DesktopSoak::DesktopSoak(const Options& options) : fOptions(options) {}
// Defined here because the header only declares DesktopTarget, and unique_ptr needs the complete
// type to delete it.
DesktopSoak::~DesktopSoak() = default;

void DesktopSoak::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The process to sample and to end. Without a wrapper that is the process the target started; with
// one it is the wrapper's child of the program's name, which is kept until it is gone. kill with
// signal 0 sends nothing and only tells whether the process exists.
pid_t DesktopSoak::Pid() {
    if (fOptions.wrapper.empty())
        return fTarget->ProgramPid();
    if (fSampled <= 0 || kill(fSampled, 0) != 0)
        fSampled = ProcessSample::FindChild(fTarget->ProgramPid(), ProgramName(fOptions.program));
    return fSampled;
}

// Moves in a straight line from the last known position. Multiplying before dividing makes the
// last step land exactly on the goal: from 10 to 25 in 4 steps gives 13, 17, 21 and 25. With steps
// 0 no move would be sent though the position is recorded, so callers pass at least 1.
void DesktopSoak::Glide(int x, int y, int steps) {
    const int fromX = fPointerX, fromY = fPointerY;
    for (int i = 1; i <= steps; ++i)
        fTarget->MovePointer(fromX + (x - fromX) * i / steps, fromY + (y - fromY) * i / steps);
    fPointerX = x;
    fPointerY = y;
}

// Returns false when the focus window or a clipboard offer fails, which ends the run. Input
// commands that fail only clear done, and the action then adds one to fFailedInput however many of
// them failed.
bool DesktopSoak::Perform(const Action& action, std::string* error) {
    using K = SoakAction::Kind;
    using E = Action::Extra;
    DesktopTarget& target = *fTarget;
    const SoakAction& soak = action.soak;
    bool done = true;
    // Records the position so that the next Glide starts from the click. The call stands before
    // "&& done" so that it is sent even after an earlier command has failed.
    auto click = [&](DesktopLayout::Point p, int button = 1) {
        fPointerX = p.x;
        fPointerY = p.y;
        done = target.Click(p.x, p.y, button) && done;
    };
    switch (action.extra) {
    case E::FocusAway:
        return target.FocusAway(action.a, error);
    case E::OutsideClipboard:
        // Cut here and not in Generate, so maxClipboard does not change the list a seed gives.
        if (!target.OfferClipboard(
                NumberedText::Make(std::min(size_t(action.a), fOptions.maxClipboard)), error))
            return false;
        done = target.Key("Ctrl+V");
        break;
    case E::TitleBarPress:
        click({action.a, -kTitleBarMiddle}, action.b);
        // Two presses in a row would be a double click, which maximizes the window.
        Pause(500);
        if (action.b == 3)
            done = target.Key("Escape") && done; // a window menu the press opened
        break;
    case E::Drag:
        done = target.MovePointer(action.a, action.b) && target.Button(1, true);
        // Set before the Glide, which would otherwise start from where the pointer was before the
        // press.
        fPointerX = action.a;
        fPointerY = action.b;
        Glide(action.c, action.d, 4);
        // Sent even when the move or the press failed, so that the button is not left down for the
        // actions that follow.
        done = target.Button(1, false) && done;
        break;
    case E::Wheel:
        done = target.MovePointer(action.c, action.d);
        fPointerX = action.c;
        fPointerY = action.d;
        for (int i = 0; i < action.b; ++i)
            target.Click(action.c, action.d, action.a);
        break;
    case E::None:
        switch (soak.kind) {
        case K::Glide:
            Glide(soak.a, soak.b, std::max(1, soak.c));
            break;
        case K::Push:
            // Looked up with find because an ordinal without a button in the layout is passed
            // over.
            if (auto button = fLayout.buttons.find(soak.a); button != fLayout.buttons.end())
                click(button->second);
            break;
        case K::ClickTab:
            // Remembered for ClickField, which must aim at the text views of the page now showing.
            // With five tabs an a of 7 opens tab 2, counted from 0.
            fTab = soak.a % int(fLayout.tabs.size());
            click(fLayout.tabs[size_t(fTab)]);
            break;
        case K::ClickField: {
            const std::vector<DesktopLayout::Point>& fields = fLayout.fields[size_t(fTab)];
            if (!fields.empty())
                click(fields[size_t(soak.a) % fields.size()]);
            break;
        }
        case K::ClickAbout:
            click(fLayout.about);
            break;
        case K::AnswerAlert:
            // Finds the alert by its picture, since a window manager may put it anywhere. Find
            // gives screen coordinates and Click takes content ones: an alert at x 400 with the
            // content at 150 and the button at 60 is clicked at 400 - 150 + 60 = 310. With no
            // alert on the screen nothing is clicked.
            if (soak.a == 0) {
                RgbImage shot;
                int left = 0, top = 0;
                if (target.Screenshot(&shot, error) && shot.Find(fLayout.alert, &left, &top))
                    click({left - target.ContentLeft() + fLayout.alertButton.x,
                           top - target.ContentTop() + fLayout.alertButton.y});
            } else {
                // Sent without looking for an alert; if none is up, the key goes to whatever has
                // the focus.
                done = target.Key(soak.a == 1 ? "Enter" : "Space");
            }
            break;
        case K::Type:
            done = target.Type(soak.text);
            break;
        case K::Paste:
            if (!target.OfferClipboard(soak.text, error))
                return false;
            done = target.Key("Ctrl+V");
            break;
        case K::Key:
            done = target.Key(soak.text);
            break;
        case K::Activate:
            done = target.FocusProgram();
            click(fLayout.spot1);
            break;
        case K::Deactivate: // a focus change of the desktop's, above
            break;
        case K::HintPress:
        case K::HintLeave:
            // Two single moves over the panel's background, then a rest of a ms for the hint.
            // HintLeave ends it by gliding off the panel, HintPress by a click on the button with
            // ordinal b, or on the background if there is no such button.
            Glide(fLayout.spot1.x, fLayout.spot1.y, 1);
            Glide(fLayout.spot2.x, fLayout.spot2.y, 1);
            Pause(soak.a);
            if (soak.kind == K::HintLeave) {
                Glide(fLayout.outside.x, fLayout.outside.y, 3);
            } else {
                auto button = fLayout.buttons.find(soak.b);
                click(button != fLayout.buttons.end() ? button->second : fLayout.spot2);
            }
            break;
        case K::Wait:
            Pause(soak.a);
            break;
        }
        break;
    }
    if (!done)
        ++fFailedInput;
    return true;
}

// Clears the alert before a check, since the storm may have ended with it open. True means that a
// screenshot showed no alert; false means that a screenshot failed or the alert outlasted the
// clicks.
bool DesktopSoak::AnswerAlerts(std::string* error) {
    for (int tries = 0; tries < 4; ++tries) {
        RgbImage shot;
        int left = 0, top = 0;
        if (!fTarget->Screenshot(&shot, error))
            return false;
        if (!shot.Find(fLayout.alert, &left, &top))
            return true;
        // A click on its button answers it whether or not it has the keyboard.
        const int x = left - fTarget->ContentLeft() + fLayout.alertButton.x;
        const int y = top - fTarget->ContentTop() + fLayout.alertButton.y;
        fTarget->Click(x, y);
        fPointerX = x;
        fPointerY = y;
        // Waits 200, 400, 600 and then 800 ms, to give a slow program more time to close the alert
        // with each try.
        Pause(200 * (tries + 1));
    }
    *error = "the About alert stays up after four clicks on its button";
    return false;
}

void DesktopSoak::WaitUntilQuiet() {
    // The program's own idle state cannot be seen from outside: its processor time
    // standing still for a while is the nearest sign of it.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
    ProcessSample last;
    ProcessSample::Read(Pid(), &last);
    int still = 0;
    while (still < 3 && Clock::now() < deadline) {
        Pause(60);
        ProcessSample now;
        if (!ProcessSample::Read(Pid(), &now))
            return;
        // Three equal readings in a row are needed, and any progress starts the count again: 50,
        // 52, 52, 52, 52 ends at the last one. That takes at least 180 ms. After 15 s the wait is
        // given up without an error, and the check that follows decides.
        still = now.cpuTicks == last.cpuTicks ? still + 1 : 0;
        last = now;
    }
}

// Polls until the clipboard holds exactly the expected text. *got keeps the last text read, for
// the message of a failed check, or "<nothing>" when there was none.
bool DesktopSoak::ReadBack(const std::string& expected, std::string* got) {
    const Clock::time_point deadline = Clock::now() + kReadBackTimeout;
    Clock::time_point asked = Clock::now();
    do {
        const std::optional<std::string> read = fTarget->ReadClipboard();
        *got = read ? *read : "<nothing>";
        if (read == expected)
            return true;
        // Copies again about every 1.5 s for as long as the text is wrong. This suits both checks,
        // because each expects what the name field itself should hold.
        if (Clock::now() - asked > std::chrono::milliseconds(1500)) {
            // Another client that reads the clipboard may take the focus for a moment
            // (wl-paste on weston): the field gets it back with a click.
            fTarget->Click(fLayout.nameField.x, fLayout.nameField.y);
            fTarget->Key("Ctrl+A");
            fTarget->Key("Ctrl+C");
            asked = Clock::now();
        }
        Pause(50);
    } while (Clock::now() < deadline);
    return false;
}

// Brings the program to a known state from wherever the storm left it, then tests the way from a
// button to the field to the clipboard, and from the keyboard to the same field. Results of single
// input commands are ignored here, since a lost one shows up as a wrong text.
bool DesktopSoak::Check(size_t performed, std::string* error) {
    DesktopTarget& target = *fTarget;
    // The pointer leaves the window first, which ends a hint the storm left pending;
    // then the program must have taken in all the storm's input (keys typed before
    // would land in the field the check types into).
    Glide(kWindowWidth + 100, kWindowHeight + 100, 1);
    WaitUntilQuiet();
    if (!AnswerAlerts(error))
        return false;
    target.FocusProgram();
    const DesktopLayout::Point name = fLayout.nameField;
    target.Click(fLayout.tabs[0].x, fLayout.tabs[0].y);
    // The check has changed the page, so the storm's next ClickField must use the first tab's
    // fields.
    fTab = 0;
    const DesktopLayout::Point helium = fLayout.buttons[kHelium];
    target.Click(helium.x, helium.y);
    target.Click(name.x, name.y);
    fPointerX = name.x;
    fPointerY = name.y;
    target.Key("Ctrl+A");
    target.Key("Ctrl+C");
    std::string got;
    auto keep = [&](const std::string& what) {
        RgbImage shot;
        std::string ignored;
        // fKept grows with each picture, so the second try of a check does not overwrite the first
        // one's: check-250-1.png, then check-250-2.png.
        const std::string path = fOptions.dir + "check-" + std::to_string(performed) + "-" +
                                 std::to_string(++fKept) + ".png";
        if (target.Screenshot(&shot, &ignored))
            shot.WritePng(path);
        *error = what + " (the screen is in " + path + ")";
    };
    // The message takes at most 80 bytes of the text, because the storm may have pasted up to 2
    // MiB into the field.
    if (!ReadBack(kHeliumName, &got)) {
        keep("after pushing He the name field reads back \"" + got.substr(0, 80) +
             "\", not \"Helium\"");
        return false;
    }
    // The count makes the text differ from that of earlier checks, so an old clipboard cannot pass
    // for it. On a second try with the same count, Helium has been copied in between. Characters
    // outside ASCII are used where the target can type them.
    const std::string marker =
        "soak " + std::to_string(performed) +
        (target.TypesBeyondTheLayout() ? " \xc3\xbc\xc3\x9f\xe2\x82\xac" : " #~");
    // Selecting everything first makes the typed text replace Helium instead of being added to it.
    target.Click(name.x, name.y);
    target.Key("Ctrl+A");
    target.Type(marker);
    target.Key("Ctrl+A");
    target.Key("Ctrl+C");
    if (!ReadBack(marker, &got)) {
        keep("text typed into the name field reads back \"" + got.substr(0, 80) + "\", not \"" +
             marker + "\"");
        return false;
    }
    return true;
}

DesktopSoak::Result DesktopSoak::Run(const Options& options) {
    Result result;
    const Clock::time_point began = Clock::now();
    DesktopSoak soak(options);
    soak.fTarget = DesktopTarget::Make(options.display);
    if (!soak.fTarget) {
        result.error = "no desktop named " + options.display;
        return result;
    }
    // Programs that are not installed count as skipped, which a caller can tell from a failure.
    if (const std::string missing = soak.fTarget->Missing(); !missing.empty()) {
        result.skipped = true;
        result.error = missing + " not installed";
        return result;
    }
    if (!soak.fLayout.Read(options.dir, &result.error))
        return result;
    // Ends the run's processes when it overruns; every blocking wait of the run is on
    // one of them, so the run then goes on to fail.
    std::mutex limitLock;
    std::condition_variable limitEnded;
    // Guarded by limitLock. overran is atomic instead, because fail reads it without taking that
    // lock.
    bool runEnded = false;
    std::atomic<bool> overran{false};
    std::thread limit;
    if (options.timeLimitSeconds > 0)
        limit = std::thread([&] {
            std::unique_lock<std::mutex> lock(limitLock);
            // False means that the time passed with runEnded still unset. The predicate also
            // covers a run that ended before this thread began to wait, and wake-ups without a
            // cause.
            if (!limitEnded.wait_for(lock, std::chrono::seconds(options.timeLimitSeconds),
                                     [&] { return runEnded; })) {
                overran = true;
                // Ends the children but not this process, which then sees its target fail and
                // reports it.
                ProcessSample::KillDescendants(getpid());
            }
        });
    // Stops and joins the limit thread on every way out of Run; destroying a thread that is still
    // joinable would terminate the process. The flag is set under the lock so that the wake-up
    // cannot fall between the thread's test and its wait. Without a time limit there is no thread
    // to join.
    struct EndLimit {
        std::mutex& lock;
        std::condition_variable& ended;
        bool& flag;
        std::thread& thread;
        ~EndLimit() {
            {
                std::lock_guard<std::mutex> guard(lock);
                flag = true;
            }
            ended.notify_all();
            if (thread.joinable())
                thread.join();
        }
    } endLimit{limitLock, limitEnded, runEnded, limit};
    std::vector<std::string> command;
    // Split at white space, with no regard for quotes: "heaptrack -o FILE" gives three words, and
    // the program follows as the fourth.
    if (!options.wrapper.empty()) {
        std::istringstream words(options.wrapper);
        for (std::string word; words >> word;)
            command.push_back(word);
    }
    command.push_back(options.program);
    if (!soak.fTarget->Start(command, options.settings, options.dir, soak.fLayout.start,
                             &result.error))
        return result;

    const bool titleBar = options.titleBar && soak.fTarget->HasTitleBar();
    const std::vector<Action> actions = Generate(options.seed, options.actions, titleBar);
    result.replay = "atomarium-desktop-soak --display " + options.display + " --seed " +
                    std::to_string(options.seed) + " --actions ";
    // A process that cannot be read adds no row, so the table has no line of zeros that would look
    // like a drop in memory.
    auto sample = [&](size_t performed) {
        Sample s;
        s.actions = performed;
        s.seconds = Seconds(Clock::now() - began);
        if (ProcessSample::Read(soak.Pid(), &s.process))
            result.samples.push_back(s);
    };
    // Completes the result of a run that failed after the start; count includes the action at
    // which it failed. The error must be set before the call, since the time limit and a server
    // that ended are added to it.
    auto fail = [&](size_t count) {
        if (overran)
            result.error = "the run passed its " + std::to_string(options.timeLimitSeconds) +
                           " s, and everything it started was ended: " + result.error;
        if (const std::string server = soak.fTarget->ServerProblem(); !server.empty()) {
            result.serverGone = true;
            if (result.error.find(server) == std::string::npos)
                result.error += " (" + server.substr(2) + ")";
        }
        result.replay += std::to_string(count);
        std::vector<SoakAction> none;
        std::string list;
        // Lists at most the last 300 actions: with a count of 1000 these are 701 to 1000. The
        // numbers start at 1, as in the trace.
        const size_t first = count > 300 ? count - 300 : 0;
        if (first > 0)
            list += "  (the first " + std::to_string(first) + " left out)\n";
        for (size_t i = first; i < count && i < actions.size(); ++i)
            list += "  " + std::to_string(i + 1) + ". " + actions[i].Describe() + "\n";
        result.ledTo = list;
        result.performed = count;
        return result;
    };
    sample(0);
    for (size_t i = 0; i < actions.size(); ++i) {
        // Written before the action is done, so that the last line names the one that hung.
        if (options.trace)
            std::fprintf(stderr, "%zu. %s\n", i + 1, actions[i].Describe().c_str());
        if (!soak.Perform(actions[i], &result.error))
            return fail(i + 1);
        int status = 0;
        // A look without waiting. The program works through its input on its own time, so the
        // cause of an exit may lie some actions before the one named here.
        if (soak.fTarget->Program().WaitForExit(std::chrono::milliseconds(0), &status)) {
            result.error = "the program ended (status " + std::to_string(status) + "); it said:\n" +
                           soak.fTarget->Program().Log();
            return fail(i + 1);
        }
        const size_t performed = i + 1;
        // sampleEvery and checkEvery must not be 0, as both are divisors.
        if (performed % options.sampleEvery == 0)
            sample(performed);
        // The last action is followed by a check even off the beat: 1100 actions with checkEvery
        // 250 give checks at 250, 500, 750, 1000 and 1100.
        if (performed % options.checkEvery == 0 || performed == actions.size()) {
            ++result.checks;
            // A second try tells a check that fails once (the input raced something the
            // storm left going) from a program that no longer answers.
            if (!soak.Check(performed, &result.error)) {
                // Copied because the second try writes to the same error string.
                const std::string first = result.error;
                if (!soak.Check(performed, &result.error)) {
                    result.error = first + "; again: " + result.error;
                    return fail(performed);
                }
                result.recovered.push_back(std::to_string(performed) + ": " + first);
            }
        }
    }
    // Adds the closing sample unless the loop has just taken it: 1000 actions sampled every 100
    // need none, 1050 do.
    if (actions.empty() || options.actions % options.sampleEvery != 0)
        sample(actions.size());
    result.performed = actions.size();

    // Idle: the pointer off the window, a moment for the program to settle, then its
    // processor time and wake-ups over a few seconds.
    soak.fTarget->MovePointer(kWindowWidth + 100, kWindowHeight + 100);
    Pause(2000);
    ProcessSample before, after;
    ProcessSample::Read(soak.Pid(), &before);
    const Clock::time_point idleFrom = Clock::now();
    Pause(options.idleSeconds * 1000);
    ProcessSample::Read(soak.Pid(), &after);
    // Measured and not taken from idleSeconds, since a sleep on a busy machine may last longer.
    const double idle = Seconds(Clock::now() - idleFrom);
    // Ticks divided by ticks per second give processor seconds: 5 ticks at 100 per second over 5 s
    // are 0.05 / 5, or 1%.
    result.idleCpuPercent =
        100.0 * double(after.cpuTicks - before.cpuTicks) / double(sysconf(_SC_CLK_TCK)) / idle;
    // A thread that blocks gives up the processor voluntarily, so these switches count how often
    // the idle program woke and went back to waiting.
    result.idleWakeupsPerSecond = double(after.voluntarySwitches - before.voluntarySwitches) / idle;

    // The end a desktop's session gives a program: SIGTERM, then an orderly quit.
    const pid_t pid = soak.Pid();
    // kill with pid 0 would signal this process's whole group, and -1 nearly every process, hence
    // the test. With a wrapper the signal goes to the program itself, while the wait below is for
    // the wrapper.
    if (pid > 0)
        kill(pid, SIGTERM);
    int status = 0;
    if (!soak.fTarget->Program().WaitForExit(std::chrono::seconds(15), &status)) {
        result.error = "the program did not end within 15 s of SIGTERM";
        return fail(actions.size());
    }
    // -1 stands for an end by a signal, which fails the run like any status other than 0. The
    // message shows the raw wait status, in which exit code 1 appears as 256.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (result.exitStatus != 0) {
        result.error = "the program ended with status " + std::to_string(status) +
                       " after SIGTERM; it said:\n" + soak.fTarget->Program().Log();
        return fail(actions.size());
    }
    // Lost input does not fail the run, because the checks have already judged the program; the
    // number helps to explain a check that had to be repeated.
    if (soak.fFailedInput > 0)
        std::fprintf(stderr, "desktop soak: %d input commands failed\n", soak.fFailedInput);
    soak.fTarget->Stop();
    result.seconds = Seconds(Clock::now() - began);
    // Set last, so each earlier return leaves ok false.
    result.ok = true;
    return result;
}

std::string DesktopSoak::Report(const Result& result) {
    std::ostringstream out;
    char line[200];
    // The header and the rows use the same column widths and must be changed together. snprintf
    // cuts a line that would not fit the buffer.
    std::snprintf(line, sizeof line, "%8s %8s %8s %7s %7s %7s %7s %5s %4s %8s\n", "actions",
                  "seconds", "rss_kb", "heap", "anon", "shared", "file", "fds", "thr", "switches");
    out << line;
    for (const Sample& s : result.samples) {
        const ProcessSample& p = s.process;
        std::snprintf(line, sizeof line, "%8zu %8.1f %8ld %7ld %7ld %7ld %7ld %5d %4d %8lld\n",
                      s.actions, s.seconds, p.rssKb, p.heapKb, p.anonymousKb, p.sharedKb, p.fileKb,
                      p.fds, p.threads, p.switches);
        out << line;
    }
    // The idle figures are measured after the storm, so a run that failed has no complete set to
    // show.
    if (result.ok) {
        std::snprintf(
            line, sizeof line, "idle: %.2f%% of a processor, %.1f wake-ups/s; %zu checks; %.0f s\n",
            result.idleCpuPercent, result.idleWakeupsPerSecond, result.checks, result.seconds);
        out << line;
    }
    for (const std::string& check : result.recovered)
        out << "check held the second time at " << check << "\n";
    return out.str();
}
