/*
 * Runs the application once on the headless display and records where its controls lie and how its
 * start and its About alert look, so that a run on a real desktop can aim its input and recognise
 * the alert from pixels. Read takes the start picture first, then the points that need no click,
 * then clicks through the tabs to collect each page's text views, and opens the alert last,
 * because it has to be answered before the application can end. Views are read under their
 * window's lock, and input is sent after that lock is released.
 */
#include "tests/soak/DesktopLayout.h"

#include "tests/soak/SoakViews.h"

#include "app/WindowPTEC.h"
#include "bench/AppProbe.h"
#include "elements/RecordField.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BAlert.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BView.h"
#include "tools/ShotRunner.h"

#include <algorithm>

namespace {

const char* const kTabTitles[] = {"General", "Physical", "Thermodynamical", "Electronic",
                                  "Nuclear"};

// The content's origin on the headless screen.
constexpr float kLeft = 5, kTop = 22;

// Moves a point from headless screen coordinates to the window's content; int() drops the
// fraction. Screen (105.5, 122) becomes (100, 100).
DesktopLayout::Point ContentPoint(BPoint screen) {
    return {int(screen.x - kLeft), int(screen.y - kTop)};
}

// The runner writes the picture to a file and this loads the file again, so the PNG also stays in
// the run's directory.
bool Picture(ShotRunner& runner, ShotAction::Kind kind, const std::string& path, RgbImage* image,
             std::string* error) {
    ShotAction shot;
    shot.kind = kind;
    shot.text = path;
    return runner.Perform(shot, error) && RgbImage::ReadPng(path, image, error);
}

} // namespace

using SoakViews::CollectTextViews;
using SoakViews::ScreenCentre;

bool DesktopLayout::Read(const std::string& dir, std::string* error) {
    ShotRunner runner;
    if (!Picture(runner, ShotAction::Kind::Shot, dir + "start.png", &start, error))
        return false;
    WindowPTEC* window = runner.MainWindow();
    if (window == nullptr || !window->Lock()) {
        *error = "the headless main window is not there";
        return false;
    }
    for (const auto& [ordinal, centre] : AppProbe::ElementButtons(window))
        buttons[ordinal] = ContentPoint(centre);
    BPoint point, second;
    AppProbe::AboutButton(window, &point);
    about = ContentPoint(point);
    AppProbe::PanelSpots(window, &point, &second);
    spot1 = ContentPoint(point);
    spot2 = ContentPoint(second);
    outside = {300, 450 - int(kTop)};
    // Without such a view nameField keeps its x of 0, which the last test of this method takes to
    // mean missing.
    if (BTextView* name = AppProbe::TargetView(window, RecordField::name))
        nameField = ContentPoint(ScreenCentre(name));
    window->Unlock();

    HeadlessDisplay& display = runner.Screen();
    for (const char* title : kTabTitles) {
        const std::optional<BPoint> where = runner.FindTab(title);
        if (!where) {
            *error = std::string("no tab ") + title;
            return false;
        }
        // Filled in the order of kTabTitles, as fields is below, so one index serves for a tab and
        // its text views.
        tabs.push_back(ContentPoint(*where));
        display.MovePointer(*where);
        display.PressButton();
        display.ReleaseButton();
        if (!runner.WaitUntilIdle() || !window->Lock()) {
            *error = "the headless application did not settle";
            return false;
        }
        std::vector<BTextView*> views;
        if (BView* page = AppProbe::Page(window, AppProbe::SelectedTab(window)))
            CollectTextViews(page, &views);
        std::vector<Point> centres;
        for (BTextView* view : views)
            centres.push_back(ContentPoint(ScreenCentre(view)));
        window->Unlock();
        // Added even when the page has no text views: an empty list keeps the later indexes in
        // step with tabs.
        fields.push_back(centres);
    }

    // The alert as it shows over the screen, cut to its window's frame.
    ShotAction press;
    press.kind = ShotAction::Kind::Press;
    press.text = "About";
    RgbImage screen;
    if (!runner.Perform(press, error) ||
        !Picture(runner, ShotAction::Kind::Screen, dir + "alert-screen.png", &screen, error))
        return false;
    for (const ShotRunner::ScreenWindow& shown : runner.WindowsFrontToBack()) {
        auto* alertWindow = dynamic_cast<BAlert*>(shown.window);
        if (alertWindow == nullptr || !alertWindow->Lock())
            continue;
        // Width() is one less than the number of pixel columns, hence the + 1 in the crop: a frame
        // from 10 to 209 has width 199 and 200 columns.
        const BRect frame = alertWindow->Frame();
        runner.Driver().VisitViews(alertWindow, [&](BView* view, int) {
            if (dynamic_cast<BButton*>(view) == nullptr)
                return false;
            const BPoint centre = ScreenCentre(view);
            // Kept relative to the frame, so it can be added to wherever the alert's picture is
            // later found on a real screen.
            alertButton = {int(centre.x - frame.left), int(centre.y - frame.top)};
            return true;
        });
        alertWindow->Unlock();
        // The part above the button, which shows the same whether the alert has the
        // keyboard or not.
        alert = screen.Crop(int(frame.left), int(frame.top), int(frame.Width()) + 1,
                            std::max(8, alertButton.y - 16));
        break;
    }
    alert.WritePng(dir + "alert.png");
    // The application could not be ended while the alert waits for its answer.
    display.PressKeyNamed("Enter");
    runner.WaitUntilIdle();
    // Empty when the loop found no alert. This is tested after Enter, so the failure does not
    // leave an alert waiting.
    if (alert.IsEmpty()) {
        *error = "the headless About alert did not show";
        return false;
    }
    if (nameField.x == 0) {
        *error = "no name field";
        return false;
    }
    return true;
}
