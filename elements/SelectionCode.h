#pragma once

#include <cstdint>
#include <optional>

// Selection codes are four-character message codes, first character in the most
// significant byte: "bx00" names no element, "bx01".."bx99" and "b100".."b112"
// name the element buttons by their ordinal (their creation order on the panel).

constexpr int kNoElementOrdinal = 0;
constexpr int kLastElementOrdinal = 112;

// Returns the selection code of an ordinal from 0 to 112; any other ordinal gives 0,
// which is no selection code.
std::uint32_t SelectionCodeFor(int ordinal);

// Returns the ordinal whose selection code `code` is, or nothing when it is none.
std::optional<int> OrdinalOfSelectionCode(std::uint32_t code);
