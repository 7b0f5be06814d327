#pragma once

#include "toolkit/support/PixelScale.h"

#include <optional>
#include <string>
#include <string_view>

// The scale (1 to 3 in steps of 1/120) a window should draw at, worked out from what the
// desktop says about the screen's density, the way other toolkits on X11 read it:
// GDK_SCALE where it is set, else the Xft.dpi resource (96 dots per inch is scale 1, so
// 120 is 1.25 and 144 is 1.5).
// Pure text in, a number out, so that the X11 display only gathers the inputs.
class DesktopScale {
public:
    static constexpr PixelScale kSmallest = 1;
    static constexpr PixelScale kLargest = 3;

    // The scale from the GDK_SCALE value and the Xft.dpi value, either absent. A
    // GDK_SCALE that is set and not blank decides alone, even when it cannot be read
    // (then the scale is 1) and, being a whole number to the toolkits that read it,
    // rounds to the nearest whole scale. Xft.dpi / 96 rounds to the nearest 1/120.
    // Anything unreadable, not finite or out of range ends within 1..3.
    static PixelScale FromSettings(std::optional<std::string_view> gdkScale,
                                   std::optional<std::string_view> xftDpi);

    // The value of the Xft.dpi entry in the text of a RESOURCE_MANAGER property (lines of
    // "name:\tvalue", as xrdb writes them); the last entry wins, as when the resources
    // are loaded. Absent when there is none.
    static std::optional<std::string> XftDpi(std::string_view resources);
    // The same for any entry, `name` ("Xcursor.size").
    static std::optional<std::string> Resource(std::string_view resources, std::string_view name);

    // FromSettings with GDK_SCALE from the environment and Xft.dpi from `settingsDpi`
    // where the desktop's settings manager gives it (in dots per inch), else from
    // `resources`.
    static PixelScale FromEnvironment(std::string_view resources,
                                      std::optional<std::string_view> settingsDpi = std::nullopt);
};
