#pragma once
// When a transfer's bytes came: the rate over its first 3 s, over the rest, and per second, as
// name=value fields (rates in KiB/s, times in seconds).
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace dlbench {

// When each byte count arrived: the rate over the first 3 s, over the rest, and per second.
struct Arrivals {
    std::vector<std::pair<double, int64_t>> points; // seconds, bytes so far

    std::string fields() const
    {
        if (points.empty())
            return "bytes=0";
        const int64_t total = points.back().second;
        const double end = points.back().first;
        int64_t at3 = 0;
        std::vector<int64_t> perSecond(static_cast<size_t>(end) + 1, 0);
        int64_t before = 0;
        for (const auto& [t, bytes] : points) {
            if (t < 3.0)
                at3 = bytes;
            perSecond[static_cast<size_t>(t)] += bytes - before;
            before = bytes;
        }
        const double restSeconds = end - 3.0;
        char line[256];
        std::snprintf(line, sizeof line, "seconds=%.3f bytes=%lld first3=%.0f rest=%.0f average=%.0f", end,
                      static_cast<long long>(total), at3 / 1024.0 / 3.0,
                      restSeconds > 0 ? (total - at3) / 1024.0 / restSeconds : 0.0, total / 1024.0 / end);
        std::string out = line;
        out += " persecond=";
        for (size_t i = 0; i < perSecond.size(); ++i)
            out += (i ? "," : "") + std::to_string(perSecond[i] / 1024);
        return out;
    }
};

} // namespace dlbench
