#pragma once

#include "toolkit/render/Canvas.h"

#include <gtest/gtest.h>

#include <string>

// Compares `canvas` with tests/render/golden/<name>.png. With ATOMARIUM_UPDATE_GOLDENS=1 in
// the environment it writes the golden instead:
//   ATOMARIUM_UPDATE_GOLDENS=1 build/tests/render/render_test --gtest_filter='LookGolden*'
// On a mismatch the actual image and a picture of the differences are written to the
// build directory (golden-out/), and the failure names them.
::testing::AssertionResult MatchesGolden(const Canvas& canvas, const std::string& name);
