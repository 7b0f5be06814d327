#pragma once

#include "toolkit/support/PixelScale.h"

#include <string>
#include <vector>

// The headless tool (atomarium-shot) as the end-to-end tests use it: it renders the same
// input as the real program gets, for the pictures the screen must then show.
class ShotTool {
public:
    // Its virtual screen, so that pop-ups land in the same places as on a real one.
    static constexpr int kScreenWidth = 1024;
    static constexpr int kScreenHeight = 768;
    // The main window's content frame there, BRect(5, 22, 792, 570).
    static constexpr int kContentLeft = 5;
    static constexpr int kContentTop = 22;
    static constexpr int kContentWidth = 788;
    static constexpr int kContentHeight = 549;

    // Runs the tool with `arguments` at `scale`, with no display in its environment, and
    // gives what it printed; a failure to run it fails the test.
    static std::string Run(const std::vector<std::string>& arguments, PixelScale scale = 1);
};
