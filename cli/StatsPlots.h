#pragma once
#include <string>

#include "analysis/StreamOverview.h"

// Writes the overview's charts as PNG files into `dir` (created when missing), rendered
// offscreen. False with a reason in `error` when a file cannot be written or the build has no
// charts.
bool WriteStatsPlots(const StreamOverview& overview, const std::string& dir, std::string& error);
