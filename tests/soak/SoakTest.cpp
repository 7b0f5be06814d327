/*
 * Tests the parts of the soak run first and then the run itself. The shrinker is tried on marked
 * actions with a made-up failure, so no application is started for it, and the generator on
 * repeated seeds. The session tests make sure that a wrong text is noticed and that an alert is
 * followed from click to answer. The last tests run whole soaks and quits under a watchdog, whose
 * own exit is checked in a death test.
 */
#include "app/WindowPTEC.h"
#include "bench/AppProbe.h"
#include "tests/soak/SoakGenerator.h"
#include "tests/soak/SoakRun.h"
#include "tests/soak/SoakSession.h"
#include "tests/soak/SoakShrinker.h"
#include "tests/soak/Watchdog.h"
#include "toolkit/interface/BTextView.h"
#include "tools/ShotRunner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Lets a printed seed be replayed without a rebuild. The value is read as decimal and text without
// digits gives 0; once set, it replaces the seeds of both random soaks.
uint64_t SeedFromEnvironment(uint64_t fallback) {
    const char* text = std::getenv("ATOMARIUM_SOAK_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : fallback;
}

// The mark in `a` only identifies the action in a list; these actions are never performed.
SoakAction Marked(int mark) {
    SoakAction action;
    action.a = mark;
    return action;
}

bool Contains(const std::vector<SoakAction>& actions, int mark) {
    for (const SoakAction& action : actions) {
        if (action.a == mark)
            return true;
    }
    return false;
}

} // namespace

// The shrinker keeps exactly the steps that the failure needs, however they are spread.
struct ShrinkCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    int length;
    // In ascending order, because the test compares them one by one with a result that keeps the
    // order of the list.
    std::vector<int> culprits;
};

// GoogleTest finds this through the argument's type and prints the case by name; otherwise it
// would print the bytes of the struct.
void PrintTo(const ShrinkCase& c, std::ostream* out) {
    *out << c.name;
}

class SoakShrinkerTest : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(SoakShrinkerTest, KeepsOnlyTheStepsTheFailureNeeds) {
    const ShrinkCase& c = GetParam();
    std::vector<SoakAction> actions;
    for (int i = 0; i < c.length; ++i)
        actions.push_back(Marked(i));
    // The list fails only while every culprit is in it. The budget of 1000 has to outlast the
    // search, since the test expects the exact minimum.
    SoakShrinker shrinker(
        [&](const std::vector<SoakAction>& list) {
            for (int culprit : c.culprits) {
                if (!Contains(list, culprit))
                    return false;
            }
            return true;
        },
        1000);
    const std::vector<SoakAction> shortest = shrinker.Shrink(actions);
    ASSERT_EQ(shortest.size(), c.culprits.size());
    for (size_t i = 0; i < shortest.size(); ++i)
        EXPECT_EQ(shortest[i].a, c.culprits[i]); // in their original order
}

// In "Everything" nothing can go: two chunks of 2 and then four of 1 are tried, and after these
// six replays the list is returned whole.
INSTANTIATE_TEST_SUITE_P(Spreads, SoakShrinkerTest,
                         ::testing::Values(ShrinkCase{"Last", 2000, {1999}},
                                           ShrinkCase{"First", 100, {0}},
                                           ShrinkCase{"FarApart", 1500, {3, 1400}},
                                           ShrinkCase{"Three", 777, {100, 101, 700}},
                                           ShrinkCase{"Everything", 4, {0, 1, 2, 3}}),
                         [](const ::testing::TestParamInfo<ShrinkCase>& info) {
                             return info.param.name;
                         });

TEST(SoakShrinker, StopsAtItsReplayBudgetWithAListThatStillFails) {
    std::vector<SoakAction> actions;
    for (int i = 0; i < 1000; ++i)
        actions.push_back(Marked(i));
    // The five replays are used up like this: the first leaves 500 to 999, the third 500 to 749
    // and the fifth 500 to 624, while the second and fourth lose the mark and are discarded. 125
    // actions remain.
    SoakShrinker shrinker([](const std::vector<SoakAction>& list) { return Contains(list, 500); },
                          5);
    const std::vector<SoakAction> shortest = shrinker.Shrink(actions);
    EXPECT_EQ(shrinker.Replays(), 5);
    EXPECT_TRUE(Contains(shortest, 500));
    EXPECT_LT(shortest.size(), actions.size());
}

TEST(SoakGenerator, TheSameSeedGivesTheSameActions) {
    auto texts = [](uint64_t seed, bool bad) {
        std::string all;
        for (const SoakAction& action : SoakGenerator(seed, bad).Take(300))
            all += action.Describe() + "\n";
        return all;
    };
    EXPECT_EQ(texts(7, false), texts(7, false));
    EXPECT_EQ(texts(7, true), texts(7, true));
    EXPECT_NE(texts(7, false), texts(8, false));
}

// The model notices a target that changes behind the user's back, so a passing soak
// means something.
TEST(SoakSession, NoticesATargetChangedWithoutInput) {
    SoakSession session;
    std::string error;
    SoakAction push;
    push.kind = SoakAction::Kind::Push;
    push.a = 2;
    ASSERT_TRUE(session.Perform(push, &error)) << error;

    WindowPTEC* window = session.Runner().MainWindow();
    ASSERT_TRUE(window->Lock());
    // Set directly on the view and not through Perform, so the session still expects the melting
    // point of the element pushed above.
    AppProbe::TargetView(window, RecordField::meltingPoint)->SetText("-1");
    window->Unlock();

    SoakAction wait;
    wait.kind = SoakAction::Kind::Wait;
    // A wait allows no text to change, so Check compares the target with the old text. The message
    // searched for below is put together there from the field's name and its finding.
    EXPECT_FALSE(session.Perform(wait, &error));
    EXPECT_NE(error.find("meltingPoint changed untouched"), std::string::npos) << error;
}

TEST(SoakSession, NoticesAnAlertThatStaysUp) {
    SoakSession session;
    std::string error;
    SoakAction about;
    about.kind = SoakAction::Kind::ClickAbout;
    ASSERT_TRUE(session.Perform(about, &error)) << error;
    EXPECT_TRUE(session.AlertOpen());
    // Pressing an element while the alert is up changes nothing; the alert stays.
    SoakAction push;
    push.kind = SoakAction::Kind::Push;
    push.a = 1;
    // Perform expects no new texts from a push while the alert is open, so this also shows that
    // the click did not reach the main window.
    ASSERT_TRUE(session.Perform(push, &error)) << error;
    SoakAction answer;
    answer.kind = SoakAction::Kind::AnswerAlert;
    ASSERT_TRUE(session.Perform(answer, &error)) << error;
    EXPECT_FALSE(session.AlertOpen());
}

TEST(Soak, RandomActionsKeepTheModel) {
    SoakRun::Options options;
    options.seed = SeedFromEnvironment(20250101);
    options.actions = 2000;
    options.maxReplays = 25;
    // The options hold only a pointer, so the watchdog has to live until the run has returned.
    Watchdog watchdog;
    options.watchdog = &watchdog;
    const SoakRun::Result result = SoakRun::Actions(options);
    EXPECT_TRUE(result.ok) << "seed " << options.seed << ": " << result.error << "\n"
                           << DescribeAll(result.shortest);
    EXPECT_EQ(result.performed, options.actions);
    std::printf("%s", result.timings.c_str());
}

TEST(Soak, BadTextKeepsEveryTextValid) {
    SoakRun::Options options;
    options.seed = SeedFromEnvironment(77);
    options.actions = 300;
    options.badText = true;
    options.maxReplays = 15;
    Watchdog watchdog;
    options.watchdog = &watchdog;
    const SoakRun::Result result = SoakRun::Actions(options);
    EXPECT_TRUE(result.ok) << "seed " << options.seed << ": " << result.error << "\n"
                           << DescribeAll(result.shortest);
    std::printf("%s", result.timings.c_str());
}

// Each seed closes at its own moment; together they cover the hint's phases, the alert
// and the system's quit request.
TEST(Soak, QuittingAtRandomMomentsEndsCleanly) {
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        std::string scenario;
        // A fresh watchdog for each seed, so that no quit inherits the time or the last step of
        // the one before.
        Watchdog watchdog;
        const std::string error = SoakRun::QuitAtRandom(seed, &scenario, &watchdog);
        EXPECT_EQ(error, "") << "seed " << seed << ", " << scenario;
    }
}

TEST(SoakWatchdogDeathTest, FailsARunThatStopsWithEveryThreadsStack) {
    // In this style the child process starts the test program anew instead of going on from a
    // fork, which matters because the watchdog needs a second thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement never returns by itself, so only the watchdog can end the process. Both the
    // exit code 3 and the message on stderr must match.
    EXPECT_EXIT(
        {
            Watchdog watchdog(1);
            watchdog.Beat("a step that hangs");
            for (;;)
                pause();
        },
        ::testing::ExitedWithCode(3), "nothing progressed for 1 s during: a step that hangs");
}
