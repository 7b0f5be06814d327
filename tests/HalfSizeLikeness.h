#pragma once

// How a picture drawn at scale 2 looks beside the same picture drawn at scale 1 once it
// is shown at half size, for pictures of any kind (the headless display's, the X
// server's): each 2 x 2 block is averaged into one pixel and compared with the scale-1
// pixel, exactly and after a 3 x 3 mean of both.
//
// Text is rasterised from the same outlines at twice the size: where hinting snapped a
// stem to a pixel at scale 1, the halved stem straddles two, so single pixels of text
// differ by up to the whole range. What differs must therefore stay in the text and
// vanish at a short viewing distance: every shape is exact, so nine pixels in ten are
// equal (text covers a twentieth of the window), and after the mean no pixel differs by
// half the range and at most 0.5 % by more than an eighth. The application's window drawn
// a single device pixel off already fails the first and the last (89 % exact, 0.7 %
// beyond an eighth, against 95 % and 0.17 % when right).

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace half_size {

using Rgb = std::array<int, 3>;

struct Likeness {
    long total = 0;
    long exact = 0;          // halved pixels equal to the scale-1 ones
    int worst = 0;           // the largest channel difference after the mean
    long beyondAnEighth = 0; // pixels that differ by more than 32 after the mean

    bool LooksAlike() const {
        return total > 0 && exact >= total * 9 / 10 && worst < 128 && beyondAnEighth <= total / 200;
    }
    friend std::ostream& operator<<(std::ostream& out, const Likeness& l) {
        return out << l.exact << " of " << l.total << " pixels exact (at least 9 in 10), "
                   << "the worst difference after a 3 x 3 mean " << l.worst << " (below 128), "
                   << l.beyondAnEighth << " pixels beyond an eighth (at most 0.5 %)";
    }
};

namespace detail {

inline std::vector<Rgb> Blurred(const std::vector<Rgb>& image, int width, int height) {
    std::vector<Rgb> out(image.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb sum{0, 0, 0};
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height)
                        continue;
                    const Rgb& c = image[size_t(y + dy) * width + (x + dx)];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[k];
                    ++n;
                }
            for (int k = 0; k < 3; ++k)
                out[size_t(y) * width + x][k] = sum[k] / n;
        }
    return out;
}

} // namespace detail

// `dense(x, y)` and `plain(x, y)` give a pixel's Rgb; the dense picture is 2 * width by
// 2 * height pixels, the plain one width by height.
template <class Dense, class Plain>
Likeness Compare(int width, int height, Dense dense, Plain plain) {
    Likeness likeness;
    likeness.total = long(width) * height;
    std::vector<Rgb> half(size_t(likeness.total)), one(half.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb sum{0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const Rgb c = dense(2 * x + k % 2, 2 * y + k / 2);
                for (int i = 0; i < 3; ++i)
                    sum[i] += c[i];
            }
            Rgb& h = half[size_t(y) * width + x];
            for (int i = 0; i < 3; ++i)
                h[i] = (sum[i] + 2) / 4;
            one[size_t(y) * width + x] = plain(x, y);
            likeness.exact += h == one[size_t(y) * width + x];
        }
    const std::vector<Rgb> a = detail::Blurred(half, width, height);
    const std::vector<Rgb> b = detail::Blurred(one, width, height);
    for (size_t i = 0; i < a.size(); ++i) {
        int d = 0;
        for (int k = 0; k < 3; ++k)
            d = std::max(d, std::abs(a[i][k] - b[i][k]));
        likeness.worst = std::max(likeness.worst, d);
        likeness.beyondAnEighth += d > 32;
    }
    return likeness;
}

} // namespace half_size
