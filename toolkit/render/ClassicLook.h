#pragma once

#include "toolkit/render/FontChoice.h"
#include "toolkit/render/LookTable.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/InterfaceDefs.h"
#include "toolkit/support/rgb_color.h"

#include <string>
#include <string_view>
#include <vector>

class Painter;

// Draws the controls in the classic look, from the colours and measures of LookTable.
// Each function takes a painter, a frame in the painter's coordinates (inclusive, as a
// BRect is) and a plain state struct, and only paints: it keeps no state. The metric
// functions next to each control tell the controls where their parts go.
class ClassicLook {
public:
    static const LookTable& Table() { return LookTable::Classic(); }
    // Perceived brightness, 0..255.
    static int Luminance(rgb_color color);

    // Panels.
    static void DrawPanel(Painter& painter, BRect frame);
    static void DrawPanel(Painter& painter, BRect frame, rgb_color color);

    // The keyboard focus of a view that shows none of its own: a frame of the
    // navigation colour along the inside of `frame`.
    static void DrawFocusMark(Painter& painter, BRect frame);

    // Push buttons.
    struct ButtonState {
        std::string_view label;
        FontChoice font;
        rgb_color labelColor = {0, 0, 0, 255};       // the button's high colour
        rgb_color background = {216, 216, 216, 255}; // behind the button's rounded corners
        bool enabled = true;
        bool pressed = false;
        bool focused = false;   // keyboard focus: underlined label
        bool isDefault = false; // a thicker frame
    };
    static void DrawButton(Painter& painter, BRect frame, const ButtonState& state);
    // Where the label's baseline starts: centred in the frame.
    static BPoint ButtonLabelBaseline(BRect frame, std::string_view label, const FontChoice& font);
    // True when a label of this colour is drawn on the toned face.
    static bool UsesTonedFace(rgb_color labelColor);
    static float ButtonPreferredWidth(std::string_view label, const FontChoice& font);
    static float ButtonPreferredHeight(const FontChoice& font); // a frame height (bottom - top)

    // Entry fields: the sunken white frame around a text view.
    struct TextFieldState {
        bool enabled = true;
        bool focused = false;
    };
    static void DrawTextField(Painter& painter, BRect frame, const TextFieldState& state);
    // Inside the bevel.
    static BRect TextFieldInterior(BRect frame);
    // Where the text goes: the interior less a small inset left and right.
    static BRect TextFieldTextRect(BRect frame);

    // Boxes.
    struct BoxState {
        border_style border = B_FANCY_BORDER;
        std::string_view label; // empty: none
        FontChoice font = FontChoice::Bold();
        rgb_color labelColor = {0, 0, 0, 255};
    };
    static void DrawBox(Painter& painter, BRect bounds, const BoxState& state);
    // The rectangle the border runs along (its top is lowered to the label's middle).
    static BRect BoxBorderFrame(BRect bounds, const BoxState& state);
    // Inside the border and below the label.
    static BRect BoxInterior(BRect bounds, const BoxState& state);
    static BPoint BoxLabelBaseline(BRect bounds, const BoxState& state);

    // String views.
    static void DrawStringViewText(Painter& painter, BRect bounds, std::string_view text,
                                   const FontChoice& font, rgb_color color, alignment align);
    // Left end of the baseline: the line box centred vertically, aligned horizontally.
    static BPoint StringViewBaseline(BRect bounds, std::string_view text, const FontChoice& font,
                                     alignment align);

    // Tab views. The row of tabs stands at the top of the bounds; the content frame
    // below it holds the container of the selected tab's view.
    static float TabHeight(const FontChoice& font); // pixels of the tab row
    static std::vector<BRect> TabFrames(BRect bounds, const std::vector<std::string>& labels,
                                        const FontChoice& font, button_width widthMode);
    struct TabRowState {
        std::vector<std::string> labels;
        int32 selected = 0;
        int32 focused = -1; // the tab with keyboard focus: underlined label
        FontChoice font;
        button_width widthMode = B_WIDTH_AS_USUAL;
        bool enabled = true;
    };
    // Draws the tabs and the content frame.
    static void DrawTabView(Painter& painter, BRect bounds, const TabRowState& state);
    // The frame drawn around the content, its top line shared with the tabs' bottom.
    static BRect TabContentFrame(BRect bounds, const FontChoice& font);
    // Where the container view goes, inside the content frame.
    static BRect TabContainerFrame(BRect bounds, const FontChoice& font);
    // The tab under `point`, or -1.
    static int32 TabAt(BRect bounds, const TabRowState& state, BPoint point);

    // Scroll bars. The frame's narrow side sets the size of the square arrow buttons.
    enum class ScrollPart { None, DecrementArrow, IncrementArrow, Thumb, TrackBefore, TrackAfter };
    struct ScrollBarState {
        orientation direction = B_VERTICAL;
        float value = 0;
        float minimum = 0;
        float maximum = 0;
        float proportion = -1; // visible share of the whole, 0..1; below 0: unknown
        bool enabled = true;
        ScrollPart pressed = ScrollPart::None;
    };
    static void DrawScrollBar(Painter& painter, BRect frame, const ScrollBarState& state);
    // The thumb; invalid when there is none (disabled, or nothing to scroll).
    static BRect ScrollThumbFrame(BRect frame, const ScrollBarState& state);
    static BRect ScrollTrackFrame(BRect frame, const ScrollBarState& state);
    static ScrollPart ScrollPartAt(BRect frame, const ScrollBarState& state, BPoint point);
    // The value that puts the thumb's leading edge at `position` (y, or x when
    // horizontal), clamped to the range: for dragging the thumb.
    static float ScrollValueForThumbAt(BRect frame, const ScrollBarState& state, float position);

    // Scroll views: the border around the target and its scroll bars.
    static float ScrollViewBorderSize(border_style border);
    static void DrawScrollViewBorder(Painter& painter, BRect bounds, border_style border,
                                     bool focused);

    // Alerts.
    static void DrawAlertStripe(Painter& painter, BRect bounds, alert_type type);
    static BRect AlertIconFrame(BRect bounds); // the icon's square, in the bounds' coordinates
    static float AlertTextLeft(BRect bounds);
    static void DrawAlertIcon(Painter& painter, BRect frame, alert_type type);

    // Text editing.
    static void DrawCaret(Painter& painter, BRect caret);
    static rgb_color SelectionColor() { return Table().selection; }

    // The hint's pop-up.
    static void DrawTooltip(Painter& painter, BRect bounds, bool border = false);
};
