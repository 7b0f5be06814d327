// A short storm of real input on each real desktop the machine has; scripts/soak runs
// the long ones.

#include "tests/soak/DesktopSoak.h"
#include "tests/soak/DesktopLayout.h"
#include "tests/soak/DesktopTarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

class DesktopSoakTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DesktopSoakTest, ChecksHoldThroughAStormAndTheProgramIdlesAndEnds) {
    char pattern[] = "/tmp/atomarium-desktop-soak-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    DesktopSoak::Options options;
    options.display = GetParam();
    options.program = ATOMARIUM_PATH;
    options.dir = std::string(pattern) + "/";
    options.seed = 2;
    if (const char* seed = std::getenv("ATOMARIUM_SOAK_SEED"))
        options.seed = std::strtoull(seed, nullptr, 10);
    options.actions = 240;
    options.checkEvery = 120;
    options.sampleEvery = 60;
    options.idleSeconds = 2;
    options.timeLimitSeconds = 200;
    const DesktopSoak::Result result = DesktopSoak::Run(options);
    if (result.skipped)
        GTEST_SKIP() << result.error;
    std::cout << DesktopSoak::Report(result);
    ASSERT_TRUE(result.ok) << result.error << "\nreplay: " << result.replay
                           << "\nthe actions that led to it:\n"
                           << result.ledTo << "logs in " << options.dir;
    EXPECT_EQ(result.checks, 2u);
    // A sanitized program busies itself more; both should be near nothing.
    EXPECT_LT(result.idleCpuPercent, 5.0);
    std::filesystem::remove_all(pattern);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopSoakTest, ::testing::ValuesIn(DesktopTarget::Names()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// Under weston's desktop shell the title bar is the program's own (libdecor's), and a
// press on it gives the keyboard to the title bar's surface. The window is still the
// active one, so keys typed then must reach the field that had them.
TEST(DesktopFocusTest, KeysTypedAfterATitleBarPressReachTheField) {
    std::unique_ptr<DesktopTarget> target = DesktopTarget::Make("weston-desktop");
    if (const std::string missing = target->Missing(); !missing.empty())
        GTEST_SKIP() << missing << " not installed";
    char pattern[] = "/tmp/atomarium-title-bar-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/";
    DesktopLayout layout;
    std::string error;
    ASSERT_TRUE(layout.Read(dir, &error)) << error;
    ASSERT_TRUE(target->Start({ATOMARIUM_PATH}, {}, dir, layout.start, &error)) << error;

    const DesktopLayout::Point name = layout.nameField;
    ASSERT_TRUE(target->Click(name.x, name.y));
    ASSERT_TRUE(target->Key("Ctrl+A") && target->Type("x"));
    ASSERT_TRUE(target->Click(300, -12)); // the title bar, away from its buttons
    ASSERT_TRUE(target->Type("yz"));
    // Two clicks further apart than a double click: the first may only activate.
    using namespace std::chrono_literals;
    ASSERT_TRUE(target->Click(name.x, name.y));
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(target->Click(name.x, name.y));
    ASSERT_TRUE(target->Key("Ctrl+A") && target->Key("Ctrl+C"));
    std::optional<std::string> read;
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    do
        read = target->ReadClipboard();
    while (read != "xyz" && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(read.value_or("<nothing>"), "xyz") << "logs in " << dir;
    target->Stop();
}

} // namespace
