#include "tests/soak/TextEditScript.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// The fuzzer's harness, replayed on seeded random scripts in every build: the bounded
// libFuzzer run in scripts/soak goes further.
TEST(TextEditScript, RandomScriptsKeepTheTextAndSelectionValid) {
    std::mt19937 random(4242);
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> bytes(size_t(random() % 600));
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        const std::string error = TextEditScript::Run(bytes.data(), bytes.size());
        ASSERT_EQ(error, "") << "run " << run;
    }
}

// Scripts made by hand for the sequences random bytes rarely hit.
TEST(TextEditScript, HandWrittenScriptsOfBadBytes) {
    const std::vector<std::vector<uint8_t>> scripts = {
        // set "\xff\xfe", select all, type an accented letter
        {0, 2, 0xff, 0xfe, 6, 8, 2, 0xc3, 0xa9},
        // insert "x\0y" after the first letter, then backspace past the start
        {0, 3, 'a', 'b', 'c', 2, 0, 2, 3, 'x', 0, 'y', 7, 6, 7, 6, 7, 6, 7, 6, 7, 6},
        // a byte limit below a multi-byte character, then typing two of them
        {9, 0, 0, 2, 8, 3, 0xe2, 0x82, 0xac, 8, 4, 0xf0, 0x9f, 0x98, 0x80},
        // deletes with reversed and out-of-range offsets
        {0, 4, 'w', 'x', 'y', 'z', 4, 0xff, 0xff, 0, 0, 4, 0, 3, 0, 1},
        // a surrogate and an overlong form typed into a read-only, then editable view
        {10, 0, 8, 3, 0xed, 0xa0, 0x80, 10, 1, 8, 2, 0xc0, 0xaf, 8, 3, 0xed, 0xa0, 0x80},
    };
    for (const std::vector<uint8_t>& script : scripts)
        EXPECT_EQ(TextEditScript::Run(script.data(), script.size()), "");
}
