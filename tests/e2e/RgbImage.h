#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture as packed 8-bit red, green and blue, row by row: what the end-to-end test
// reads from the X server and from the headless tool's PNG files, so the two compare
// byte for byte.
class RgbImage {
public:
    RgbImage() = default;
    RgbImage(int width, int height);

    // Reads an 8-bit PNG of any colour type; false with *error set when it cannot.
    static bool ReadPng(const std::string& path, RgbImage* image, std::string* error);
    bool WritePng(const std::string& path) const;

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    bool IsEmpty() const { return fWidth == 0 || fHeight == 0; }

    void SetPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue);
    const uint8_t* PixelAt(int x, int y) const { return &fPixels[(size_t(y) * fWidth + x) * 3]; }

    // The part of the picture in the rectangle; empty when it does not lie within.
    RgbImage Crop(int x, int y, int width, int height) const;
    // Where `part` stands in the picture, pixel for pixel (its left-top corner, the first
    // found row by row); false when nowhere.
    bool Find(const RgbImage& part, int* left, int* top) const;

    // How two pictures differ: the number of differing pixels and the smallest rectangle
    // holding them (inclusive). Pictures of different sizes differ everywhere.
    struct Difference {
        long count = 0;
        int left = 0, top = 0, right = -1, bottom = -1;
        std::string Describe() const;
    };
    Difference CompareWith(const RgbImage& other) const;

private:
    int fWidth = 0;
    int fHeight = 0;
    std::vector<uint8_t> fPixels;
};
