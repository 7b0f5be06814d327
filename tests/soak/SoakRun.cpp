/*
 * Drives whole soak runs against an application held by a SoakSession. Actions() performs
 * generated steps until one fails, then lets SoakShrinker call Replay() on other lists, each in a
 * fresh session, to find a short one with the same kind of failure. BadTextTimings() times long
 * and malformed text in the editable fields of five pages, and QuitAtRandom() closes the
 * application at a random moment and then counts threads. Errors come back as text, and a
 * watchdog, where given, is told what is about to run.
 */
#include "tests/soak/SoakRun.h"

#include "app/WindowPTEC.h"
#include "bench/AppProbe.h"
#include "bench/Samples.h"
#include "tests/soak/SoakGenerator.h"
#include "tests/soak/SoakSession.h"
#include "tests/soak/SoakShrinker.h"
#include "tests/soak/Watchdog.h"
#include "toolkit/interface/BTextView.h"
#include "tools/ShotRunner.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

void Beat(Watchdog* watchdog, const std::string& what) {
    if (watchdog != nullptr)
        watchdog->Beat(what);
}

} // namespace

// Keeps the text before the first colon. Without a colon find() gives npos and the whole error is
// kept. An empty error stays empty, so a replay that passes does not match a named failure.
std::string SoakRun::Category(const std::string& error) {
    return error.substr(0, error.find(':'));
}

// Linux lists each thread of the process as an entry in this directory; "." and ".." are skipped.
// The result is 0 if the directory cannot be opened.
int SoakRun::ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(tasks);
    }
    return count;
}

std::string SoakRun::Replay(const std::vector<SoakAction>& actions, Watchdog* watchdog) {
    Beat(watchdog, "starting the application for a replay");
    // The session is local, so each replay starts its own application and ends it on return.
    SoakSession session;
    std::string error;
    for (size_t i = 0; i < actions.size(); ++i) {
        Beat(watchdog, "replay step " + std::to_string(i + 1) + ": " + actions[i].Describe());
        if (!session.Perform(actions[i], &error))
            return error;
    }
    return {};
}

SoakRun::Result SoakRun::Actions(const Options& options) {
    Result result;
    SoakGenerator generator(options.seed, options.badText);
    std::vector<SoakAction> done;
    done.reserve(options.actions);
    {
        Beat(options.watchdog, "starting the application");
        // This session ends with its block, before the replays below start applications of their
        // own.
        SoakSession session;
        for (size_t i = 0; i < options.actions; ++i) {
            const SoakAction action = generator.Next();
            // Recorded before it runs, so that a failing action is the last in the list handed to
            // the shrinker.
            done.push_back(action);
            Beat(options.watchdog, "action " + std::to_string(i + 1) + ": " + action.Describe());
            if (!session.Perform(action, &result.error)) {
                result.ok = false;
                break;
            }
            ++result.performed;
        }
        char line[200];
        // The timings are collected after a failure too. Only the table row cuts the slowest
        // action to 60 characters; result.slowest keeps it whole.
        for (const auto& [kind, timing] : session.Timings()) {
            std::snprintf(line, sizeof line,
                          "  %-12s %6d actions, mean %8.3f ms, max %8.3f ms (%s)\n", kind.c_str(),
                          timing.count, timing.total / timing.count, timing.max,
                          timing.slowest.substr(0, 60).c_str());
            result.timings += line;
            if (timing.max > result.slowestMs) {
                result.slowestMs = timing.max;
                result.slowest = timing.slowest;
            }
        }
    }
    if (result.ok)
        return result;

    std::fprintf(stderr, "soak: seed %llu failed at action %zu: %s\n",
                 static_cast<unsigned long long>(options.seed), done.size(), result.error.c_str());
    const std::string category = Category(result.error);
    SoakShrinker shrinker(
        [&](const std::vector<SoakAction>& actions) {
            // Only the category has to match, so details after the colon may differ, while a list
            // that fails in another way is rejected.
            return Category(Replay(actions, options.watchdog)) == category;
        },
        options.maxReplays);
    result.shortest = shrinker.Shrink(done);
    std::fprintf(
        stderr,
        "soak: seed %llu, shortest failing list found in %d replays (%zu of %zu actions):\n%s",
        static_cast<unsigned long long>(options.seed), shrinker.Replays(), result.shortest.size(),
        done.size(), DescribeAll(result.shortest).c_str());
    return result;
}

std::string SoakRun::BadTextTimings(std::string* table, Watchdog* watchdog) {
    using K = SoakAction::Kind;
    SoakSession session;
    std::string error;
    // Performs one action and returns its duration in milliseconds. A failure is thrown so that it
    // leaves the nested loops at once; the catch at the end turns it into the returned text.
    auto act = [&](K kind, const std::string& text = {}, int a = 0) {
        SoakAction action;
        action.kind = kind;
        action.text = text;
        action.a = a;
        Beat(watchdog, "bad text: " + action.Describe());
        if (!session.Perform(action, &error))
            throw std::runtime_error(action.Describe() + ": " + error);
        if (std::getenv("SOAK_TRACE") != nullptr)
            std::fprintf(stderr, "  %8.1f ms  %s\n", session.LastDuration(),
                         action.Describe().c_str());
        return session.LastDuration();
    };
    std::string oneLine, manyLines;
    while (oneLine.size() < (1u << 20))
        oneLine += "Helium \xc3\xbc\xe2\x82\xac ";
    // Every 400th piece ends a line: 399 times 7 bytes plus "line" make lines of 2797 bytes.
    for (size_t i = 0; manyLines.size() < (1u << 20); ++i)
        manyLines += i % 400 == 399 ? "line\n" : "Helium ";
    // The length is given because the bytes include NULs, where a plain C string would end.
    const std::string bad = std::string("ab\xff\xfe\xc3\0\0cd\xed\xa0\x80\xc0\xaf", 15);
    char line[240];
    try {
        for (int page = 0; page < 5; ++page) {
            act(K::ClickTab, {}, page);
            WindowPTEC* window = session.Runner().MainWindow();
            std::vector<BTextView*> views;
            std::vector<std::string> names;
            // The views are walked under the window's lock, which is released before the next
            // action runs.
            if (!window->Lock())
                return "cannot lock the main window";
            BView* shown = AppProbe::Page(window, page);
            std::vector<int> editable;
            // This is a std::function because the lambda calls itself. A view is gathered before
            // its own children, and the order must match the one in which ClickField counts.
            std::function<void(BView*)> collect = [&](BView* view) {
                for (int32 i = 0; i < view->CountChildren(); ++i) {
                    BView* child = view->ChildAt(i);
                    if (auto* text = dynamic_cast<BTextView*>(child)) {
                        RecordField field{};
                        // Taken before the push below, so it is this view's own index. Text views
                        // that cannot be edited take up an index too, since ClickField counts the
                        // text views of the page and not just the editable ones.
                        if (text->IsEditable())
                            editable.push_back(int(views.size()));
                        names.push_back(AppProbe::FieldOfView(window, text, &field)
                                            ? TargetOf(field).fieldName
                                            : "other");
                        views.push_back(text);
                    }
                    collect(child);
                }
            };
            collect(shown);
            window->Unlock();
            for (int index : editable) {
                // Collects nine key times per field: three typed and two deleted in the one long
                // line, then four typed after the many lines.
                Samples keys;
                act(K::ClickField, {}, index);
                // Selecting everything first makes the paste replace the old text, so the sizes do
                // not add up from one paste to the next.
                act(K::Key, "Ctrl+A");
                const double pasteLine = act(K::Paste, oneLine);
                for (int k = 0; k < 3; ++k)
                    keys.Add(act(K::Type, "z"));
                act(K::Key, "End");
                for (int k = 0; k < 2; ++k)
                    keys.Add(act(K::Key, "BackSpace"));
                act(K::Key, "Ctrl+A");
                const double pasteLines = act(K::Paste, manyLines);
                // Alternates "y" with a single NUL, which is built by count because a literal
                // would give an empty string.
                for (int k = 0; k < 4; ++k)
                    keys.Add(act(K::Type, k % 2 == 0 ? "y" : std::string(1, '\0')));
                const double pasteBad = act(K::Paste, bad);
                const double typeBad = act(K::Type, bad);
                act(K::Key, "Ctrl+A");
                const double clear = act(K::Key, "Delete");
                std::snprintf(
                    line, sizeof line,
                    "  page %d %-22s paste 1 MB line %7.1f, 1 MB lines %7.1f, keys "
                    "median %6.1f max %6.1f, bad bytes paste %5.1f type %5.1f, clear %6.1f ms\n",
                    page, names[size_t(index)].c_str(), pasteLine, pasteLines, keys.Median(),
                    keys.Max(), pasteBad, typeBad, clear);
                *table += line;
            }
        }
    } catch (const std::runtime_error& failure) {
        // Rows finished before the failure stay in the table.
        return failure.what();
    }
    return {};
}

std::string SoakRun::QuitAtRandom(uint64_t seed, std::string* scenario, Watchdog* watchdog) {
    std::mt19937_64 random(seed);
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Taken before the session starts any thread, as the base for the check at the end.
    const int before = ThreadCount();
    std::string error;
    {
        SoakSession session;
        // Both engines derive from one seed; the xor keeps the warm-up actions from following the
        // same number sequence as the choices made here.
        SoakGenerator generator(seed ^ 0x9e3779b97f4a7c15ull);
        const int warmUp = uniform(0, 25);
        for (int i = 0; i < warmUp; ++i) {
            const SoakAction action = generator.Next();
            Beat(watchdog, "quit run, action " + std::to_string(i + 1) + ": " + action.Describe());
            if (!session.Perform(action, &error))
                return "before the close: " + error;
        }
        const bool systemQuit = uniform(0, 3) == 0;
        const int moment = uniform(0, 4);
        SoakAction step;
        switch (moment) {
        case 0:
            *scenario = "at once";
            break;
        case 1:
        case 2:
        case 3: {
            // A hint pending (under 150 ms), unrolling (150 to 270 ms) or shown.
            const int wait = moment == 1   ? uniform(0, 140)
                             : moment == 2 ? uniform(150, 270)
                                           : uniform(300, 2700);
            *scenario = std::string(moment == 1   ? "hint pending"
                                    : moment == 2 ? "hint unrolling"
                                                  : "hint shown") +
                        " (" + std::to_string(wait) + " ms)";
            step.kind = SoakAction::Kind::Activate;
            if (!session.AlertOpen() && !session.Perform(step, &error))
                return "before the close: " + error;
            session.StartHint();
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            break;
        }
        case 4:
            *scenario = "About alert up";
            step.kind = SoakAction::Kind::ClickAbout;
            if (!session.Perform(step, &error))
                return "before the close: " + error;
            break;
        }
        // An alert may be left over from the warm-up; moment 4 has named its alert already.
        if (session.AlertOpen() && moment != 4)
            *scenario += ", alert up";
        *scenario += systemQuit ? ", system quit" : ", close request";
        Beat(watchdog, "quit run: close " + *scenario);
        if (!session.Close(systemQuit, &error))
            return error;
    }
    // The display's and every looper's threads must be gone with the application.
    for (int i = 0; i < 200 && ThreadCount() > before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above lasts about 200 times 10 ms, two seconds, at most and ends early once the
    // count is back. With 3 threads before and 5 after, the result is "2 threads left behind".
    const int after = ThreadCount();
    if (after > before)
        return std::to_string(after - before) + " threads left behind";
    return {};
}
