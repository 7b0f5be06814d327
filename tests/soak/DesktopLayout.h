#pragma once

#include "tests/e2e/RgbImage.h"

#include <map>
#include <string>
#include <vector>

// Where the things a soak action aims at lie in the main window's content, and the
// pictures a real display must show of it, as the headless display gives them. A real
// display draws the same frames at the same places inside the window, so the points
// hold wherever its window manager put the window.
class DesktopLayout {
public:
    struct Point {
        int x = 0, y = 0;
    };

    // Runs the application headless once to read them; false with *error set when it
    // cannot. Its pictures go to `dir` (which ends in '/').
    bool Read(const std::string& dir, std::string* error);

    std::map<int, Point> buttons; // element ordinal to centre
    Point about;
    Point spot1, spot2; // the panel's background, where the hint starts
    Point outside;      // on the data pages, away from the panel
    std::vector<Point> tabs;
    std::vector<std::vector<Point>> fields; // the text views of each tab's page
    Point nameField;                        // General's "name:" entry
    RgbImage start;                         // the content at start
    RgbImage alert;                         // the About alert's upper part
    Point alertButton;                      // its button, from the alert's left-top
};
