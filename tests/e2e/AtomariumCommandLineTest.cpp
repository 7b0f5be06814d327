// The command line: --help and --version answer without a display, and anything else is
// refused with the usage and status 2. The program runs without DISPLAY or
// WAYLAND_DISPLAY, so any attempt to open a display would end it with status 1.

#include "tests/e2e/AppProcess.h"
#include "tests/e2e/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Outcome {
    int status = -1;
    std::string out, err;
};

class CommandLineTest : public ::testing::Test {
protected:
    std::string fDir;

    void SetUp() override {
        fDir = ScratchDirectory::Make("atomarium-cli");
        ASSERT_FALSE(fDir.empty());
    }
    void TearDown() override {
        if (HasFailure())
            ScratchDirectory::Keep(fDir);
        else
            ScratchDirectory::Remove(fDir);
    }

    Outcome Run(const std::vector<std::string>& arguments) {
        AppProcess app;
        std::string error;
        Outcome outcome;
        EXPECT_TRUE(app.Start(ATOMARIUM_PATH, {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"},
                              fDir + "out", &error, arguments, fDir + "err"))
            << error;
        int status = 0;
        EXPECT_TRUE(app.WaitForExit(10s, &status)) << "still running";
        if (WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        outcome.out = app.Log();
        outcome.err = app.ErrorLog();
        return outcome;
    }

    std::string Usage() { return Run({"--help"}).out; }
};

TEST_F(CommandLineTest, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: atomarium", 0), 0u) << help.out;
    for (const char* option : {"--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "atomarium " ATOMARIUM_VERSION "\n");
    EXPECT_EQ(version.err, "");

    // Both asked for: the help, which also names the version's option.
    const Outcome both = Run({"--version", "--help"});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.out, help.out);
}

TEST_F(CommandLineTest, AnythingElseIsNamedOnOneLineBeforeTheUsageWithStatusTwo) {
    const std::string usage = Usage();
    ASSERT_FALSE(usage.empty());
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "atomarium: unknown option '--frobnicate'"},
        {{"--help=x"}, "atomarium: unknown option '--help=x'"},
        // A mistake anywhere on the line is reported, even after --help.
        {{"--help", "-x"}, "atomarium: unknown option '-x'"},
        {{"hydrogen"}, "atomarium: unexpected argument 'hydrogen'"},
        {{""}, "atomarium: unexpected argument ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, c.line + "\n" + usage);
    }
}

} // namespace
