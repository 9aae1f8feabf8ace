#pragma once
// The overview's plots as Qt Charts: bitrate per PID (stacked, the busiest PIDs and "others"),
// PCR interval per PCR PID with the 40 ms line, PCR accuracy for constant-bitrate streams, and
// PTS-PCR and DTS-PCR per elementary PID. Each chart view zooms with a dragged rectangle
// (right click or Escape zooms back out) and tells the packet of a clicked point.
#include <QtCharts/QChartView>
#include <QtCharts/QXYSeries>
#include <map>
#include <string>
#include <vector>

#include "analysis/StreamOverview.h"

class OverviewChartView : public QChartView {
    Q_OBJECT
  public:
    explicit OverviewChartView(QChart* chart, QWidget* parent = nullptr);
    // The file offsets of a series' points, in the order of its points.
    void SetOffsets(QXYSeries* series, std::vector<qint64> offsets);
    // The packet nearest to `x` (seconds) on `series`; -1 when it has none.
    qint64 OffsetNear(QXYSeries* series, double x) const;

  signals:
    void packetClicked(qint64 offset);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::map<QXYSeries*, std::vector<qint64>> offsets_;
};

struct OverviewChart {
    QString fileName;  // for the PNG files: "bitrate.png", ...
    QString title;     // with its mnemonic, for the tab
    OverviewChartView* view;
};

// The charts the overview has data for; the views have no parent.
std::vector<OverviewChart> BuildOverviewCharts(const StreamOverview& overview);

// Writes every chart as a PNG into `dir` (created when missing), rendered offscreen; makes the
// application object it needs when there is none.
bool WriteOverviewChartFiles(const StreamOverview& overview, const std::string& dir,
                             std::string& error);
