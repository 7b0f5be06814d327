// A short storm of real input on each real desktop the machine has; scripts/soak runs
// the long ones.

#include "tests/soak/DesktopSoak.h"
#include "tests/soak/DesktopTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

} // namespace
