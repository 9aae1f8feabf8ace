/*
 * Turns a StreamOverview's per-PID window counts into stacked kilobit-per-second series: one for
 * each of the `top` busiest PIDs, plus one that sums the rest, with each window's start, length
 * and first offset kept alongside.
 */
#include "analysis/BitratePlot.h"

#include <algorithm>

BitrateStack StackBitrates(const StreamOverview& overview, size_t top) {
    BitrateStack stack;
    std::vector<const PidOverview*> order;
    for (const PidOverview& p : overview.pids) order.push_back(&p);
    // Busiest first; stable, so PIDs with equal counts keep the overview's ascending order.
    std::stable_sort(order.begin(), order.end(), [](const PidOverview* a, const PidOverview* b) {
        return a->packets > b->packets;
    });
    // Series index per 13-bit PID; -1 sends the PID to the others series.
    std::vector<int32_t> seriesOf(8192, -1);
    for (size_t i = 0; i < order.size() && i < top; ++i) {
        seriesOf[order[i]->pid] = static_cast<int32_t>(i);
        stack.pids.push_back(order[i]->pid);
    }
    stack.others = order.size() > top;
    const size_t count = stack.pids.size() + (stack.others ? 1 : 0);
    stack.series.assign(count, std::vector<double>(overview.windows.size(), 0.0));
    // Kilobits in one 188-byte packet (1.504), so 100 packets in a 0.5 s last window give 300.8
    // kbit/s.
    constexpr double kBitsPerPacketKb = 188.0 * 8 / 1000.0;
    for (size_t w = 0; w < overview.windows.size(); ++w) {
        const BitrateWindow& window = overview.windows[w];
        stack.times.push_back(window.start);
        stack.seconds.push_back(window.seconds);
        stack.offsets.push_back(window.firstOffset);
        for (const WindowCount& c : window.counts) {
            const int32_t s = seriesOf[c.pid];
            const size_t index = s >= 0 ? size_t(s) : count - 1;
            stack.series[index][w] += double(c.packets) * kBitsPerPacketKb / window.seconds;
        }
    }
    return stack;
}
