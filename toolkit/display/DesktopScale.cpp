/*
 * Turns the desktop's density hints into one bounded PixelScale. FromEnvironment gathers the
 * texts, taking the dpi from the settings or from a search through the resource lines, and
 * FromSettings lets the first hint that applies decide. Both hints pass through the same strict
 * number parser and the same bounding step, so unreadable text ends as the smallest scale.
 */
#include "toolkit/display/DesktopScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kDotsPerInchAtScaleOne = 96.0;

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole text as a finite decimal number, independent of the locale (a desktop with a
// decimal comma still writes "1.5"); nothing for anything else.
std::optional<double> Number(std::string_view text) {
    text = Trimmed(text);
    // from_chars takes no leading plus sign, so one is dropped here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const char* end = text.data() + text.size();
    // The fixed format takes no exponent: "1e2" stops at the 'e', short of the end, and is
    // refused. "inf" and "nan" do parse, hence the isfinite test.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

PixelScale Bounded(std::optional<double> scale) {
    if (!scale)
        return DesktopScale::kSmallest;
    return PixelScale::Nearest(*scale, DesktopScale::kSmallest, DesktopScale::kLargest);
}

} // namespace

PixelScale DesktopScale::FromSettings(std::optional<std::string_view> gdkScale,
                                      std::optional<std::string_view> xftDpi) {
    // GDK_SCALE is a whole number to the toolkits that read it; fractions round.
    if (gdkScale && !Trimmed(*gdkScale).empty())
        return Bounded(Number(*gdkScale)).Whole();
    if (!xftDpi)
        return kSmallest;
    const std::optional<double> dpi = Number(*xftDpi);
    // A dpi of 192 gives 2; 384 gives 4, which is bounded to 3.
    return Bounded(dpi ? std::optional<double>(*dpi / kDotsPerInchAtScaleOne) : std::nullopt);
}

std::optional<std::string> DesktopScale::XftDpi(std::string_view resources) {
    return Resource(resources, "Xft.dpi");
}

std::optional<std::string> DesktopScale::Resource(std::string_view resources,
                                                  std::string_view name) {
    std::optional<std::string> found;
    while (!resources.empty()) {
        const size_t newline = resources.find('\n');
        const std::string_view line = resources.substr(0, newline);
        // A last line without a newline empties the view, which ends the loop.
        resources.remove_prefix(newline == std::string_view::npos ? resources.size() : newline + 1);
        const size_t colon = line.find(':');
        // The name must match exactly, case included; a wildcard entry such as "*dpi" is passed
        // over.
        if (colon == std::string_view::npos || Trimmed(line.substr(0, colon)) != name)
            continue;
        // No break here: a later entry replaces an earlier one. An entry with nothing after its
        // colon yields an empty string, not nullopt.
        found = std::string(Trimmed(line.substr(colon + 1)));
    }
    return found;
}

PixelScale DesktopScale::FromEnvironment(std::string_view resources,
                                         std::optional<std::string_view> settingsDpi) {
    const char* gdkScale = std::getenv("GDK_SCALE");
    // A settings value wins even when it is unreadable. This string owns the text that
    // FromSettings views below.
    const std::optional<std::string> dpi =
        settingsDpi ? std::optional<std::string>(*settingsDpi) : XftDpi(resources);
    return FromSettings(gdkScale ? std::optional<std::string_view>(gdkScale) : std::nullopt,
                        dpi ? std::optional<std::string_view>(*dpi) : std::nullopt);
}
