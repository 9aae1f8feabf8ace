/*
 * Forwards to the chart writer when built with chart support; otherwise fails, with a message
 * saying this build has no charts.
 */
#include "cli/StatsPlots.h"

#ifdef TESSALY_HAVE_CHARTS
#include "browser/OverviewCharts.h"
#endif

bool WriteStatsPlots(const StreamOverview& overview, const std::string& dir, std::string& error) {
#ifdef TESSALY_HAVE_CHARTS
    return WriteOverviewChartFiles(overview, dir, error);
#else
    (void)overview;
    (void)dir;
    error = "this build has no charts (it was built without Qt)";
    return false;
#endif
}
