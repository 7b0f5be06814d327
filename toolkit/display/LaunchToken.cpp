/*
 * Moves two launch variables out of the environment into process-wide strings, which are then
 * handed out once each under one lock.
 */
#include "toolkit/display/LaunchToken.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

struct Tokens {
    std::mutex lock;
    bool read = false;
    std::string startupId;
    std::string activationToken;
};
// Allocated and never destroyed, so it stays usable while static objects are torn down at exit.
Tokens& gTokens = *new Tokens;

std::string TakeVariable(const char* name) {
    const char* value = std::getenv(name);
    // Copied first, as unsetenv may invalidate the pointer getenv gave.
    std::string taken = value ? value : "";
    unsetenv(name);
    return taken;
}

std::string Take(std::string& token) {
    std::lock_guard guard(gTokens.lock);
    return std::exchange(token, std::string());
}

} // namespace

void LaunchToken::TakeFromEnvironment() {
    std::lock_guard guard(gTokens.lock);
    if (gTokens.read)
        return;
    gTokens.read = true;
    gTokens.startupId = TakeVariable("DESKTOP_STARTUP_ID");
    gTokens.activationToken = TakeVariable("XDG_ACTIVATION_TOKEN");
}

std::string LaunchToken::TakeStartupId() {
    return Take(gTokens.startupId);
}

std::string LaunchToken::TakeActivationToken() {
    return Take(gTokens.activationToken);
}
