#pragma once
// The p-th percentile of a benchmark's samples, the nearest sample to the rank; 0 for
// no samples.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace nox::test {

inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace nox::test
