#pragma once

#include "tests/soak/SoakAction.h"

#include <functional>
#include <vector>

// Finds a short action list that still fails, by delta debugging: it drops ever smaller
// chunks of the list and keeps each drop after which a replay still fails. Replays cost
// a fresh application each, so the search stops after a number of them.
class SoakShrinker {
public:
    // Replays a list from a fresh start; true when it fails the same way.
    using Replay = std::function<bool(const std::vector<SoakAction>&)>;

    SoakShrinker(Replay replay, int maxReplays);

    // `failing` must fail; the result fails too and is no longer.
    std::vector<SoakAction> Shrink(std::vector<SoakAction> failing);
    int Replays() const { return fReplays; }

private:
    bool Fails(const std::vector<SoakAction>& actions);

    Replay fReplay;
    int fMaxReplays;
    int fReplays = 0;
};
