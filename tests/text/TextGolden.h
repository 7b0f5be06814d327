#pragma once

#include "toolkit/render/Canvas.h"

#include <gtest/gtest.h>

#include <string>

// Compares `actual` with tests/text/golden/<name>.png, allowing only the rounding of a
// channel or two. With ATOMARIUM_UPDATE_GOLDENS set it writes the golden instead. On a
// mismatch the actual picture and one of the differences go to the test's working
// directory, and the failure names them.
::testing::AssertionResult MatchesTextGolden(const Canvas& actual, const std::string& name);
