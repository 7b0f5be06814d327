#pragma once

#include "tests/soak/SoakAction.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Makes seeded random actions: the same seed gives the same list. `badText` mixes in
// invalid UTF-8, NUL bytes, very long lines and megabyte pastes.
class SoakGenerator {
public:
    explicit SoakGenerator(uint64_t seed, bool badText = false);

    SoakAction Next();
    std::vector<SoakAction> Take(size_t count);

private:
    int Uniform(int low, int high); // inclusive
    std::string SomeText();

    std::mt19937_64 fRandom;
    bool fBadText;
    std::vector<std::string> fKeys;
};
