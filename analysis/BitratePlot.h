#pragma once
// The stacked bitrate chart's numbers: the busiest PIDs each as a series of 1 s windows, the rest
// summed as "others"; the last window's rate is over the time it covers.
#include <cstdint>
#include <vector>

#include "analysis/StreamOverview.h"

struct BitrateStack {
    std::vector<uint32_t> pids;  // the busiest first; the last series is "others" when `others`
    bool others = false;
    std::vector<double> times;                // window starts, seconds
    std::vector<double> seconds;              // window lengths
    std::vector<int64_t> offsets;             // each window's first packet
    std::vector<std::vector<double>> series;  // [series][window], kilobits per second
};

BitrateStack StackBitrates(const StreamOverview& overview, size_t top);
