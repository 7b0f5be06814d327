#pragma once

#include <string>
#include <vector>

// A set of timings in milliseconds, summarised as the benchmarks print them.
class Samples {
public:
    void Add(double value) { fValues.push_back(value); }
    size_t Count() const { return fValues.size(); }
    bool Empty() const { return fValues.empty(); }

    // The value below which `fraction` of the samples lie (nearest rank); 0 when empty.
    double Percentile(double fraction) const;
    double Median() const { return Percentile(0.5); }
    double Min() const;
    double Max() const;
    double Mean() const;
    // "median m (p99 q, min a, max b) over n" with three decimals.
    std::string Summary() const;

private:
    std::vector<double> fValues;
};
