#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The program's icon in the form of _NET_WM_ICON: for each size, its width, its height
// and its pixels as 32-bit ARGB (not premultiplied), all as 32-bit cardinals. Built from
// the PNG renderings of the icon compiled into the program.
class X11Icon {
public:
    struct Png {
        const unsigned char* data;
        size_t size;
    };
    static const Png kPngs[];
    static const int kPngCount;

    // Decodes the built-in PNGs; empty when none decodes.
    static std::vector<uint32_t> NetWmIcon();
};
