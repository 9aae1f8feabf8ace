/*
 * Builds the overview charts of a scanned stream and can save them as PNG files. Each builder
 * makes a chart with one time axis and one value axis through NewChart, adds its series through
 * Attach so they use both axes, and fits the axes to the data with Bounds and FitAxes. Each series
 * whose points stand for packets is handed to OverviewChartView with the packet offsets, so a
 * click on a point or an area emits packetClicked with a file offset. BuildOverviewCharts picks
 * the charts the data allows, and WriteOverviewChartFiles renders them without a window.
 */
#include "browser/OverviewCharts.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <memory>

#include "analysis/BitratePlot.h"
#include "core/TextFormat.h"

namespace {

// Passed to StackBitrates. In the bitrate chart, series past the named PIDs are labelled "others".
constexpr size_t kStackedPids = 8;
// Height, in ms, of the dashed reference line in the PCR interval chart.
constexpr double kPcrIntervalLimitMs = 40;

QString PidName(uint32_t pid) {
    return QString::fromStdString(HexStr(pid, 4));
}

QChart* NewChart(const QString& title, const QString& yTitle) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* x = new QValueAxis;
    x->setTitleText(QStringLiteral("time (s)"));
    x->setLabelFormat(QStringLiteral("%.1f"));
    auto* y = new QValueAxis;
    y->setTitleText(yTitle);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    return chart;
}

// Each series is attached to all of the chart's axes, which are only the two that NewChart adds.
void Attach(QChart* chart, QAbstractSeries* series) {
    chart->addSeries(series);
    for (QAbstractAxis* axis : chart->axes()) series->attachAxis(axis);
}

// Fits the axes to the data (the value axes do not follow the series on their own).
void FitAxes(QChart* chart, double xMin, double xMax, double yMin, double yMax) {
    // A flat series with yMin and yMax both 30 becomes 30..31, with pad 0.05 and an axis of
    // 29.95..31.05. yMin 10 and yMax 30 give pad 1 and an axis of 9..31. The x axis gets no pad.
    if (xMax <= xMin) xMax = xMin + 1;
    if (yMax <= yMin) yMax = yMin + 1;
    const double pad = (yMax - yMin) * 0.05;
    chart->axes(Qt::Horizontal).first()->setRange(xMin, xMax);
    // A range that starts at zero stays there (rates, intervals).
    chart->axes(Qt::Vertical).first()->setRange(yMin == 0 ? 0 : yMin - pad, yMax + pad);
}

// Starts inverted so that the first Add sets all four values; Empty stays true until then.
struct Bounds {
    double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
    void Add(double x, double y) {
        xMin = std::min(xMin, x), xMax = std::max(xMax, x);
        yMin = std::min(yMin, y), yMax = std::max(yMax, y);
    }
    bool Empty() const { return xMax < xMin; }
};

// A line of points from a series of the scan, with their packets.
QLineSeries* AddPoints(OverviewChartView* view, const QString& name, const PointSeries& points,
                       Bounds& bounds) {
    // Point markers are drawn only for fewer than 400 points. Points with negative x are dropped,
    // and `offsets` is filled in step with the kept points, so index i of the series is the packet
    // at offsets[i].
    auto* line = new QLineSeries;
    line->setName(name);
    line->setPointsVisible(points.Points().size() < 400);
    std::vector<qint64> offsets;
    QList<QPointF> list;
    for (const PointSeries::Point& p : points.Points()) {
        if (p.x < 0) continue;
        list.append(QPointF(p.x, p.y));
        offsets.push_back(p.offset);
        bounds.Add(p.x, p.y);
    }
    line->replace(list);
    Attach(view->chart(), line);
    view->SetOffsets(line, std::move(offsets));
    return line;
}

OverviewChart BitrateChart(const StreamOverview& overview) {
    // The areas are stacked. `below` holds each window's running total; each series' lower edge is
    // that total, and its upper edge adds its own rate. Example: a window at 3 s lasting 1 s, with
    // a total of 200 so far and a rate of 50, gives lower points (3, 200) and (4, 200), upper
    // points (3, 250) and (4, 250), and a new total of 250.
    const BitrateStack stack = StackBitrates(overview, kStackedPids);
    QChart* chart =
        NewChart(QStringLiteral("Bitrate per PID (1 s windows)"), QStringLiteral("kbit/s"));
    auto* view = new OverviewChartView(chart);
    std::vector<double> below(stack.times.size(), 0.0);
    std::vector<qint64> offsets(stack.offsets.begin(), stack.offsets.end());
    Bounds bounds;
    for (size_t s = 0; s < stack.series.size(); ++s) {
        auto* lower = new QLineSeries(chart);
        auto* upper = new QLineSeries(chart);
        for (size_t w = 0; w < stack.times.size(); ++w) {
            // Steps: each window holds its rate for its whole second.
            const double t0 = stack.times[w], t1 = t0 + stack.seconds[w];
            const double top = below[w] + stack.series[s][w];
            lower->append(t0, below[w]);
            lower->append(t1, below[w]);
            upper->append(t0, top);
            upper->append(t1, top);
            bounds.Add(t0, 0);
            bounds.Add(t1, top);
            below[w] = top;
        }
        auto* area = new QAreaSeries(upper, lower);
        area->setName(s < stack.pids.size() ? PidName(stack.pids[s]) : QStringLiteral("others"));
        Attach(chart, area);
        // A click finds, by upper_bound, the last window starting at or before the clicked time. A
        // click before the first window, or on a window without a packet (a negative offset),
        // emits nothing. The lambda holds its own copy of the stack.
        QObject::connect(area, &QAreaSeries::clicked, view, [view, stack](const QPointF& point) {
            auto it = std::upper_bound(stack.times.begin(), stack.times.end(), point.x());
            if (it == stack.times.begin()) return;
            const size_t w = size_t(it - stack.times.begin()) - 1;
            if (stack.offsets[w] >= 0) emit view->packetClicked(stack.offsets[w]);
        });
    }
    // The y axis runs from 0 to the top of the stack.
    if (!bounds.Empty()) FitAxes(chart, bounds.xMin, bounds.xMax, 0, bounds.yMax);
    return {QStringLiteral("bitrate.png"), QStringLiteral("&Bitrate"), view};
}

OverviewChart PcrIntervalChart(const StreamOverview& overview) {
    QChart* chart = NewChart(QStringLiteral("PCR interval"), QStringLiteral("ms"));
    auto* view = new OverviewChartView(chart);
    Bounds bounds;
    for (const PcrSeries& s : overview.pcrSeries)
        AddPoints(view, QStringLiteral("PCR ") + PidName(s.pid), s.interval, bounds);
    // The limit line spans the data's time range, and the y axis reaches at least 40 ms so the
    // line stays in view.
    if (!bounds.Empty()) {
        auto* limit = new QLineSeries;
        limit->setName(QStringLiteral("40 ms"));
        limit->append(bounds.xMin, kPcrIntervalLimitMs);
        limit->append(bounds.xMax, kPcrIntervalLimitMs);
        QPen pen(Qt::red);
        pen.setStyle(Qt::DashLine);
        limit->setPen(pen);
        Attach(chart, limit);
        FitAxes(chart, bounds.xMin, bounds.xMax, 0, std::max(bounds.yMax, kPcrIntervalLimitMs));
    }
    return {QStringLiteral("pcr-interval.png"), QStringLiteral("PCR &Interval"), view};
}

OverviewChart PcrAccuracyChart(const StreamOverview& overview) {
    QChart* chart = NewChart(QStringLiteral("PCR accuracy (offset from the constant-rate line)"),
                             QStringLiteral("ns"));
    auto* view = new OverviewChartView(chart);
    Bounds bounds;
    for (const PcrSeries& s : overview.pcrSeries)
        AddPoints(view, QStringLiteral("PCR ") + PidName(s.pid), s.accuracy, bounds);
    // Accuracy can go below zero, so both ends of the axis come from the data. Labels are whole
    // nanoseconds.
    if (!bounds.Empty()) FitAxes(chart, bounds.xMin, bounds.xMax, bounds.yMin, bounds.yMax);
    static_cast<QValueAxis*>(chart->axes(Qt::Vertical).first())
        ->setLabelFormat(QStringLiteral("%.0f"));
    return {QStringLiteral("pcr-accuracy.png"), QStringLiteral("PCR &Accuracy"), view};
}

OverviewChart TimestampChart(const StreamOverview& overview) {
    QChart* chart = NewChart(QStringLiteral("PTS and DTS ahead of the PCR"), QStringLiteral("ms"));
    auto* view = new OverviewChartView(chart);
    Bounds bounds;
    for (const TimestampSeries& s : overview.timestampSeries) {
        AddPoints(view, QStringLiteral("PTS-PCR ") + PidName(s.pid), s.ptsMinusPcr, bounds);
        // A DTS line is added only for PIDs that have DTS points.
        if (!s.dtsMinusPcr.Points().empty())
            AddPoints(view, QStringLiteral("DTS-PCR ") + PidName(s.pid), s.dtsMinusPcr, bounds);
    }
    if (!bounds.Empty()) FitAxes(chart, bounds.xMin, bounds.xMax, bounds.yMin, bounds.yMax);
    return {QStringLiteral("timestamps.png"), QStringLiteral("&PTS/DTS - PCR"), view};
}

}  // namespace

// A rectangle rubber band does the zooming. Strong focus lets the view take the key presses
// handled in keyPressEvent.
OverviewChartView::OverviewChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
}

// Stores the packet offsets for the series, matched index by index with its points, and routes its
// clicks to packetClicked through OffsetNear.
void OverviewChartView::SetOffsets(QXYSeries* series, std::vector<qint64> offsets) {
    offsets_[series] = std::move(offsets);
    connect(series, &QXYSeries::clicked, this, [this, series](const QPointF& point) {
        const qint64 offset = OffsetNear(series, point.x());
        if (offset >= 0) emit packetClicked(offset);
    });
}

// Picks the point nearest in x alone, among the points that have an offset; a tie keeps the first.
// Points at 1.0, 1.5 and 2.0 with a click at 1.6 give index 1. Returns -1 for an unknown series or
// one without offsets.
qint64 OverviewChartView::OffsetNear(QXYSeries* series, double x) const {
    auto it = offsets_.find(series);
    if (it == offsets_.end() || it->second.empty()) return -1;
    const QList<QPointF> points = series->points();
    qsizetype best = -1;
    double distance = 0;
    for (qsizetype i = 0; i < points.size() && size_t(i) < it->second.size(); ++i) {
        const double d = std::abs(points[i].x() - x);
        if (best < 0 || d < distance) best = i, distance = d;
    }
    return best < 0 ? -1 : it->second[size_t(best)];
}

// Escape or 0 shows the whole chart again, and + and - zoom in and out. Any other key goes to
// QChartView.
void OverviewChartView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_0) {
        chart()->zoomReset();
        return;
    }
    if (event->key() == Qt::Key_Plus) {
        chart()->zoomIn();
        return;
    }
    if (event->key() == Qt::Key_Minus) {
        chart()->zoomOut();
        return;
    }
    QChartView::keyPressEvent(event);
}

void OverviewChartView::mouseReleaseEvent(QMouseEvent* event) {
    // The rubber band zooms out on a right click; back to the whole chart instead.
    if (event->button() == Qt::RightButton) {
        chart()->zoomReset();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

// A chart is built only for data it can show, and the accuracy chart also needs a constant
// bitrate. Each view is created without a parent, so the caller deletes it, as
// WriteOverviewChartFiles does.
std::vector<OverviewChart> BuildOverviewCharts(const StreamOverview& overview) {
    std::vector<OverviewChart> charts;
    if (!overview.windows.empty()) charts.push_back(BitrateChart(overview));
    if (!overview.pcrSeries.empty()) charts.push_back(PcrIntervalChart(overview));
    if (overview.constantBitrate && !overview.pcrSeries.empty())
        charts.push_back(PcrAccuracyChart(overview));
    if (!overview.timestampSeries.empty()) charts.push_back(TimestampChart(overview));
    return charts;
}

// Chart views are widgets and need a QApplication. One is made here only when none exists, and it
// is destroyed on return, after the views. argc and argv are static because QApplication keeps
// references to them for its whole life.
bool WriteOverviewChartFiles(const StreamOverview& overview, const std::string& dir,
                             std::string& error) {
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        // No display needed: the charts are drawn offscreen.
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tessaly-cli";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    const QString folder = QString::fromStdString(dir);
    // mkpath also creates missing parent folders, and it succeeds if the folder already exists.
    if (!QDir().mkpath(folder)) {
        error = "cannot create the folder '" + dir + "'";
        return false;
    }
    bool ok = true;
    // Each view is drawn at 1200 by 600 pixels and grabbed to a PNG. After the first failed save
    // the remaining charts are not saved but are still deleted, and `error` names the first file
    // that failed.
    for (const OverviewChart& chart : BuildOverviewCharts(overview)) {
        chart.view->resize(1200, 600);
        const QString path = QDir(folder).filePath(chart.fileName);
        if (ok && !chart.view->grab().save(path, "PNG")) {
            error = "cannot write '" + path.toStdString() + "'";
            ok = false;
        }
        delete chart.view;
    }
    return ok;
}
