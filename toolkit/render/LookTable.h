#pragma once

#include "toolkit/support/rgb_color.h"

// The classic look in one table: every colour and measure that ClassicLook draws with.
// Change the look here.
struct LookTable {
    // Surfaces.
    rgb_color panel = {216, 216, 216, 255};      // a view that sets no colour of its own
    rgb_color shine = {255, 255, 255, 255};      // the lit edge of a bevel
    rgb_color light = {236, 236, 236, 255};      // the inner lit edge
    rgb_color shadow = {152, 152, 152, 255};     // the shaded edge
    rgb_color darkShadow = {108, 108, 108, 255}; // the inner shaded edge of a sunken bevel
    rgb_color outline = {72, 72, 72, 255};       // the 1-pixel outline of buttons and tabs
    rgb_color text = {0, 0, 0, 255};
    rgb_color disabledText = {144, 144, 144, 255};
    rgb_color navigation = {0, 0, 229, 255}; // keyboard focus

    // Buttons. A label too light for the grey face (the element buttons draw white
    // labels) gets the toned face, a slate blue on which white reads well.
    rgb_color buttonFace = {228, 228, 228, 255};
    rgb_color buttonPressedFace = {184, 184, 184, 255};
    rgb_color tonedFace = {92, 108, 140, 255};
    rgb_color tonedLight = {142, 158, 190, 255};
    rgb_color tonedShadow = {58, 68, 92, 255};
    rgb_color tonedPressedFace = {68, 82, 110, 255};
    rgb_color tonedDisabledText = {176, 184, 200, 255};
    int lightLabelLuminance = 160; // labels at least this bright get the toned face

    // Entry fields, text views and selection.
    rgb_color entryBackground = {255, 255, 255, 255};
    rgb_color entryDisabledBackground = {236, 236, 236, 255};
    rgb_color selection = {176, 192, 228, 255};
    rgb_color caret = {0, 0, 0, 255};

    // Tabs.
    rgb_color tabFace = {216, 216, 216, 255};     // the selected tab: the content's colour
    rgb_color tabBackFace = {196, 196, 196, 255}; // tabs behind it

    // Scroll bars.
    rgb_color scrollTrack = {176, 176, 176, 255};
    rgb_color scrollTrackPressed = {152, 152, 152, 255};
    rgb_color scrollThumb = {224, 224, 224, 255};
    rgb_color arrowGlyph = {40, 40, 40, 255};

    // Alerts and the hint.
    rgb_color alertStripe = {184, 184, 184, 255};
    rgb_color tooltip = {255, 255, 150, 255};
    rgb_color tooltipBorder = {112, 112, 80, 255};

    // Measures, in pixels.
    float scrollBarWidth = 14;
    float scrollArrowLength = 14; // each arrow button is square
    float scrollThumbMinimum = 15;
    float entryFrame = 2;        // the sunken bevel of an entry field
    float entryTextInset = 3;    // between the frame and the text, left and right
    float tabPadding = 10;       // left and right of a tab's label
    float tabMinimumWidth = 100; // B_WIDTH_AS_USUAL
    float tabExtraHeight = 7;    // a tab is the font's height plus this
    float tabSlant = 4;          // the tabs' sides lean in by this much at the top
    float tabBackDrop = 2;       // tabs behind the selected one start this much lower
    float boxLabelIndent = 10;   // from the box's left edge to the label's gap
    float boxLabelGap = 3;       // free space each side of the label
    float alertStripeWidth = 30;
    float alertIconSize = 32;
    float alertIconLeft = 18;
    float alertIconTop = 6;
    float alertTextLeft = 60; // where the text starts beside the stripe and icon

    static const LookTable& Classic() {
        static const LookTable table;
        return table;
    }
};
