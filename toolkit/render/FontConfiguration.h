#pragma once

// Which fontconfig set-up the text engine uses.
//
// The program takes the user's own configuration: the interface font is asked for by
// name, and any glyph it lacks comes from whatever installed font fontconfig offers for
// it, with the user's rules for choosing and rendering fonts in force. Nothing is written
// anywhere.
//
// Tests and tools pin a set-up of their own instead, built in memory: only the Liberation
// and DejaVu fonts, so that measures and pictures are the same on every machine. They
// select it with UsePinned() (the headless driver does, for tests and atomarium-shot),
// or, for a test that starts the real program, with ATOMARIUM_PINNED_FONTS=1 in its
// environment.
class FontConfiguration {
public:
    // Selects the pinned set-up. It takes effect only before the first text is measured
    // or drawn: the text engine reads the choice once, when it starts.
    static void UsePinned();
    // Whether the pinned set-up is selected, by the call or by the environment.
    static bool IsPinned();

    // The text engine's start: makes the selected configuration fontconfig's current one
    // and returns it with a reference the caller owns, or null for the user's, which
    // fontconfig then loads itself when first used.
    static struct _FcConfig* Prepare();
};
