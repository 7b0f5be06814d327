// The launcher's tokens: taken from the environment once, handed out once, and the
// startup id's "remove" message quoted so that no id can change its framing.

#include "toolkit/display/LaunchToken.h"
#include "toolkit/display/x11/X11StartupNotice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(LaunchTokenTest, VariablesLeaveTheEnvironmentAndEachTokenIsHandedOutOnce) {
    // Nothing else in this program reads the environment, and no display is open yet.
    setenv("DESKTOP_STARTUP_ID", "id_TIME1", 1);
    setenv("XDG_ACTIVATION_TOKEN", "token-2", 1);
    LaunchToken::TakeFromEnvironment();
    EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
    EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);

    // Read once: a variable set later is neither taken nor removed.
    setenv("DESKTOP_STARTUP_ID", "later", 1);
    LaunchToken::TakeFromEnvironment();
    EXPECT_STREQ(std::getenv("DESKTOP_STARTUP_ID"), "later");
    unsetenv("DESKTOP_STARTUP_ID");

    EXPECT_EQ(LaunchToken::TakeStartupId(), "id_TIME1");
    EXPECT_EQ(LaunchToken::TakeStartupId(), "");
    EXPECT_EQ(LaunchToken::TakeActivationToken(), "token-2");
    EXPECT_EQ(LaunchToken::TakeActivationToken(), "");
}

TEST(StartupNoticeTest, RemoveMessageQuotesTheIdAndRefusesWhatIsNotUtf8) {
    const struct {
        const char* id;
        const char* message;
    } cases[] = {
        {"plain_TIME42", "remove: ID=\"plain_TIME42\""},
        {"with space", "remove: ID=\"with space\""},
        {"q\"uote", "remove: ID=\"q\\\"uote\""},
        {"back\\slash", "remove: ID=\"back\\\\slash\""},
        {"\" SCREEN=1 ID=\"", "remove: ID=\"\\\" SCREEN=1 ID=\\\"\""},
        {"tail\\", "remove: ID=\"tail\\\\\""},
        {"\xc3\xa9t\xc3\xa9", "remove: ID=\"\xc3\xa9t\xc3\xa9\""},
        {"", ""},
        {"bad\xff", ""},          // not a UTF-8 byte
        {"cut\xc3", ""},          // a character cut short
        {"long\xc0\xaf", ""},     // an overlong '/'
        {"half\xed\xa0\x80", ""}, // a surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(x11_startup::RemoveMessage(c.id), c.message) << c.id;
}

TEST(StartupNoticeTest, PiecesCarryTheMessageAndItsNullInTwentyBytes) {
    for (size_t length : {0u, 1u, 19u, 20u, 21u, 39u, 40u, 57u}) {
        std::string message;
        for (size_t i = 0; i < length; i++)
            message += char('a' + i % 26);
        const auto pieces = x11_startup::Pieces(message);
        ASSERT_EQ(pieces.size(), length / 20 + 1) << length;
        std::string joined;
        for (const auto& piece : pieces)
            joined.append(piece.data(), piece.size());
        EXPECT_EQ(joined.substr(0, length), message);
        // The null, then only nulls to the end of the last piece.
        EXPECT_EQ(joined.find_first_not_of('\0', length), std::string::npos) << length;
    }
}

} // namespace
