#pragma once

#include "toolkit/render/Canvas.h"
#include "toolkit/support/SupportDefs.h"

#include <string>

// Reads and writes PNG files of xRGB pixels: screenshots and golden images.
class PngFile {
public:
    // Writes an opaque RGB PNG; B_ERROR when the file cannot be written.
    static status_t Write(const Canvas& canvas, const std::string& path);
    // The same from raw 32-bit native-endian xRGB pixels (a DisplayFrame's), `stride`
    // bytes per row.
    static status_t Write(const uint8* pixels, int width, int height, int stride,
                          const std::string& path);
    // Reads any PNG into `canvas` (resized to fit); translucent pixels are put over
    // black. B_ENTRY_NOT_FOUND or B_BAD_VALUE when there is no readable PNG.
    static status_t Read(const std::string& path, Canvas* canvas);
};
