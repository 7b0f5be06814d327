#pragma once

#include <string>

// The program's own fontconfig setup. On first use it writes a small fonts.conf that
// names only the interface fonts (Liberation, with DejaVu for missing glyphs) and a cache
// directory of ours, and makes it fontconfig's configuration, so that start-up does not
// scan every font on the machine and fallback is the same everywhere.
//
// Prepare() runs by itself before the first text is measured or drawn. It sets the
// FONTCONFIG_FILE environment variable, so a program with several threads should call it
// early in main(), before it starts any. ATOMARIUM_SYSTEM_FONTS=1 in the environment keeps
// the machine's own configuration instead.
class FontConfiguration {
public:
    static void Prepare();

    // True when the private configuration is in force.
    static bool IsPrivate();
    // The fonts.conf in use, empty when the system's is.
    static std::string ConfigPath();
};
