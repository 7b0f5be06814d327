#pragma once

#include "tests/e2e/XcbAtoms.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Reads CLIPBOARD (or PRIMARY) as a requestor would, on a connection of its own: what the current
// owner serves as UTF8_STRING, taking the incremental transfer (INCR) when the owner
// chooses it.
class ClipboardReader {
public:
    struct Result {
        std::optional<std::string> text; // nullopt: refused, no owner, or no answer in time
        bool incr = false;               // the owner sent it through INCR
        std::string problem;             // why there is no text
    };

    // Asks for the text and waits at most `timeout` for each answer of the owner.
    static Result Read(const std::string& display, std::chrono::milliseconds timeout,
                       XSelection which = XSelection::Clipboard);

    // The names of the targets the owner offers; empty when it offers none in time.
    static std::vector<std::string> Targets(const std::string& display,
                                            std::chrono::milliseconds timeout);
};
