/*
 * Reduces the collected timings to the few figures that the benchmarks print; Summary draws them
 * from the other methods, and an empty set gives 0 for each figure.
 */
#include "bench/Samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

double Samples::Percentile(double fraction) const {
    if (fValues.empty())
        return 0;
    std::vector<double> sorted = fValues;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: 4 samples at 0.5 give rank 2, so index 1, the lower middle value and not an
    // average. A rank below 1 takes the smallest sample, since subtracting 1 from an unsigned 0
    // would wrap.
    const double rank = std::ceil(fraction * double(sorted.size()));
    const size_t index = rank < 1 ? 0 : std::min(sorted.size() - 1, size_t(rank) - 1);
    return sorted[index];
}

double Samples::Min() const {
    return fValues.empty() ? 0 : *std::min_element(fValues.begin(), fValues.end());
}

double Samples::Max() const {
    return fValues.empty() ? 0 : *std::max_element(fValues.begin(), fValues.end());
}

double Samples::Mean() const {
    return fValues.empty()
               ? 0
               : std::accumulate(fValues.begin(), fValues.end(), 0.0) / double(fValues.size());
}

std::string Samples::Summary() const {
    char line[160];
    std::snprintf(line, sizeof line, "median %.3f (p99 %.3f, min %.3f, max %.3f) over %zu",
                  Median(), Percentile(0.99), Min(), Max(), Count());
    return line;
}
