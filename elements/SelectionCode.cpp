/*
 * Converts between element ordinals and four-character message codes; ordinals 0 to 112 survive
 * the round trip.
 */
#include "elements/SelectionCode.h"

namespace {

// Going through uint8_t keeps a negative char from sign-extending over the higher bytes.
constexpr std::uint32_t Pack(char a, char b, char c, char d) {
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

constexpr bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// Takes the last decimal digit, so callers divide first: 112 passes 1, 11 and 112, giving "b112".
char Digit(int value) {
    return char('0' + value % 10);
}

} // namespace

std::uint32_t SelectionCodeFor(int ordinal) {
    if (ordinal < kNoElementOrdinal || ordinal > kLastElementOrdinal)
        return 0;
    if (ordinal < 100)
        return Pack('b', 'x', Digit(ordinal / 10), Digit(ordinal));
    return Pack('b', Digit(ordinal / 100), Digit(ordinal / 10), Digit(ordinal));
}

std::optional<int> OrdinalOfSelectionCode(std::uint32_t code) {
    const std::uint8_t c0 = code >> 24, c1 = code >> 16, c2 = code >> 8, c3 = code;
    if (c0 != 'b' || !IsDigit(c2) || !IsDigit(c3))
        return std::nullopt;
    if (c1 == 'x')
        return (c2 - '0') * 10 + (c3 - '0');
    if (!IsDigit(c1))
        return std::nullopt;
    const int ordinal = (c1 - '0') * 100 + (c2 - '0') * 10 + (c3 - '0');
    // Rejects "b042": values below 100 are spelled with the x, which keeps one code per ordinal.
    if (ordinal < 100 || ordinal > kLastElementOrdinal)
        return std::nullopt;
    return ordinal;
}
