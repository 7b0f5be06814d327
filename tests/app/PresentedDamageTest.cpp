// What the main window hands its display for an update is what the update painted: the
// rectangles it drew, not the box around them, which a native display would send whole.

#include "tools/ShotRunner.h"

#include <gtest/gtest.h>

#include "app/WindowPTEC.h"

#include <iostream>

namespace {

// The logical pixels the main window has painted so far.
int64 PaintedPixels(ShotRunner& runner) {
    BWindow* window = runner.MainWindow();
    if (window == nullptr || !window->Lock())
        return 0;
    const int64 pixels = window->UpdatedPixels();
    window->Unlock();
    return pixels;
}

ShotAction Act(ShotAction::Kind kind, const std::string& text) {
    ShotAction action;
    action.kind = kind;
    action.text = text;
    return action;
}

// Pixels sent are device pixels, which each painted logical pixel has s² of; the whole
// device pixels that cover a rectangle's edges at a fractional scale add a little.
//
// A push paints the spans of the lines whose text changed, not the fields whole, each
// line apart: what it sends stays within a few times the pixels that differ (glyphs on
// white, most of each line's box unchanged), where whole fields were seven to ten times
// them and a paragraph's lines one box around them all five and a half. A tab click
// paints the page whole, of which more than half differs, and of the tab row the two
// tabs, where the whole tab view was twice what differs.
TEST(PresentedDamageTest, AnUpdateSendsLittleMoreThanItPaints) {
    const struct Step {
        ShotAction::Kind kind;
        const char* text;
        double mostPerChanged; // sent pixels per pixel that differs; 0: no bound
    } steps[] = {
        {ShotAction::Kind::Press, "H", 4.75},
        {ShotAction::Kind::Press, "He", 4.75},
        {ShotAction::Kind::Tab, "Physical", 1.8},
        {ShotAction::Kind::Tab, "General", 1.8},
    };
    for (int units : {120, 180, 150}) {
        const PixelScale scale = PixelScale::FromUnits(units);
        ShotRunner runner(scale);
        HeadlessDisplay& screen = runner.Screen();
        const NativeWindowId id = runner.MainWindowId();
        ASSERT_TRUE(runner.WaitUntilIdle());
        for (const Step& step : steps) {
            screen.CountPresents(id);
            const int64 paintedBefore = PaintedPixels(runner);
            std::string error;
            ASSERT_TRUE(runner.Perform(Act(step.kind, step.text), &error)) << error;
            const HeadlessPresentTally tally = screen.PresentTally(id);
            const double painted =
                double(PaintedPixels(runner) - paintedBefore) * scale.Value() * scale.Value();
            std::cout << "scale " << scale.Value() << " " << step.text << ": " << tally.frames
                      << " frames, " << tally.sentPixels << " device pixels sent, " << painted
                      << " painted, " << tally.changedPixels << " differ\n";
            for (const HeadlessPresentTally::Sent& sent : tally.sent) {
                std::cout << "  " << sent.width << "x" << sent.height << "+" << sent.x << "+"
                          << sent.y << ": " << sent.changed << " differ\n";
            }
            EXPECT_GT(tally.changedPixels, 0) << step.text << " at " << units;
            EXPECT_LE(double(tally.sentPixels), 1.5 * painted) << step.text << " at " << units;
            if (step.mostPerChanged > 0) {
                EXPECT_LE(double(tally.sentPixels),
                          step.mostPerChanged * double(tally.changedPixels))
                    << step.text << " at " << units;
            }
        }
    }
}

} // namespace
