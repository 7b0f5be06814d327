/*
 * Shortens a failing list by replaying it with one chunk left out at a time. Fails counts every
 * replay against the budget, so the search can end before the list is as short as possible.
 */
#include "tests/soak/SoakShrinker.h"

#include <algorithm>
#include <utility>

SoakShrinker::SoakShrinker(Replay replay, int maxReplays)
    : fReplay(std::move(replay)), fMaxReplays(maxReplays) {}

bool SoakShrinker::Fails(const std::vector<SoakAction>& actions) {
    ++fReplays;
    return fReplay(actions);
}

std::vector<SoakAction> SoakShrinker::Shrink(std::vector<SoakAction> failing) {
    size_t chunks = 2;
    while (failing.size() >= 2 && fReplays < fMaxReplays) {
        const size_t size = failing.size();
        // Rounded up so that the chunks cover the whole list: 5 actions in 2 chunks give 3 and 2.
        const size_t chunk = (size + chunks - 1) / chunks;
        bool dropped = false;
        // Early chunks first: the steps just before the failure matter most, so the
        // early ones are the likeliest to go.
        for (size_t start = 0; start < size && fReplays < fMaxReplays; start += chunk) {
            std::vector<SoakAction> rest;
            rest.reserve(size);
            rest.insert(rest.end(), failing.begin(), failing.begin() + long(start));
            rest.insert(rest.end(), failing.begin() + long(std::min(size, start + chunk)),
                        failing.end());
            if (!rest.empty() && Fails(rest)) {
                failing = std::move(rest);
                chunks = std::max<size_t>(chunks - 1, 2);
                dropped = true;
                break;
            }
        }
        if (dropped)
            continue;
        // The chunks were single actions and none was dropped, so finer ones do not exist.
        if (chunks >= size)
            break;
        chunks = std::min(size, chunks * 2);
    }
    return failing;
}
