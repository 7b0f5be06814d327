/*
 * Tests the mapping between element ordinals 0 to 112 and four-character codes in both directions,
 * with fixed values, a full round trip and inputs that must be refused.
 */
#include "elements/SelectionCode.h"

#include <gtest/gtest.h>

namespace {

// Packs four characters with the first in the highest byte: "bx01" gives 0x62783031. The array
// size of 5 includes the closing null and rejects other lengths at compile time.
constexpr std::uint32_t Code(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

TEST(SelectionCode, KnownValues) {
    struct Case {
        int ordinal;
        std::uint32_t value;
    };
    // From 99 to 100 the form changes: the third digit takes the place of the 'x'.
    const Case cases[] = {
        {0, 0x62783030},  {1, 0x62783031},  {2, 0x62783032},   {9, 0x62783039},
        {10, 0x62783130}, {99, 0x62783939}, {100, 0x62313030}, {112, 0x62313132},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionCodeFor(c.ordinal), c.value) << "ordinal " << c.ordinal;
}

TEST(SelectionCode, EveryOrdinalRoundTrips) {
    // A full round trip also proves that no two ordinals share a code.
    for (int n = 0; n <= 112; ++n) {
        const std::uint32_t code = SelectionCodeFor(n);
        ASSERT_EQ(OrdinalOfSelectionCode(code), n) << "ordinal " << n;
    }
}

TEST(SelectionCode, OrdinalsOutsideTheTableHaveNoCode) {
    EXPECT_EQ(SelectionCodeFor(-1), 0u);
    EXPECT_EQ(SelectionCodeFor(113), 0u);
}

TEST(SelectionCode, NearMissesAreNoSelectionCodes) {
    // "b099" is refused because 99 has just one spelling, "bx99".
    const std::uint32_t misses[] = {
        Code("b099"), Code("b000"), Code("b113"), Code("b999"), Code("bx0a"),
        Code("bxx1"), Code("bxa0"), Code("Bx01"), Code("cx01"), Code("by01"),
        Code("_QRQ"), Code("_MMV"), Code("bx 1"), 0u,           0xffffffffu,
    };
    for (std::uint32_t code : misses)
        EXPECT_FALSE(OrdinalOfSelectionCode(code).has_value()) << std::hex << code;
}

} // namespace
