/*
 * A window that scans a file on a worker thread and shows the results. It has a tree of programs
 * and PIDs and a sortable PID table; chart tabs are added after a complete scan. The thread sends
 * progress, partial overviews and the final result to the window's thread as queued calls. The
 * last of these stores the overview and calls ScanDone. Activating a tree item, a table row or a
 * chart point emits PacketRequested with the file name and an offset. Because the thread captures
 * this, StopScan sets the cancel flag and joins the thread on close and on destruction.
 */
#include "browser/StreamOverviewForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "analysis/StreamScan.h"
#include "browser/OverviewCharts.h"
#include "core/NameTables.h"
#include "core/TextFormat.h"

namespace {

// Every cell carries two roles. kSortRole holds the value the proxy sorts by, with numbers stored
// as doubles so that 10 sorts after 9. kPidRole holds the row's PID, used when a row is activated.
constexpr int kPidRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole;

QString Hex(uint32_t pid) {
    return QString::fromStdString(HexStr(pid, 4));
}

QString Kbits(double bits) {
    return QString::number(bits / 1000.0, 'f', 1);
}

// A cell of PID `pid` that shows `text` and sorts by `sortKey` (numbers right-aligned).
QStandardItem* Cell(const QString& text, const QVariant& sortKey, uint32_t pid) {
    auto* item = new QStandardItem(text);
    item->setData(sortKey, kSortRole);
    item->setData(pid, kPidRole);
    item->setEditable(false);
    // Any sort key that is not a string is a number, and numbers are right-aligned.
    if (sortKey.typeId() != QMetaType::QString)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString PidLine(const PidOverview* p, uint32_t pid, const QString& role) {
    QString text = Hex(pid) + QStringLiteral("  ") + role;
    if (p)
        text += QStringLiteral("  (%1 kbit/s)").arg(Kbits(p->averageBitrate));
    else
        text += QStringLiteral("  (no packets)");
    return text;
}

}  // namespace

TStreamOverviewForm::TStreamOverviewForm(const QString& FileName, QWidget* parent)
    : QWidget(parent, Qt::Window), FFileName(FileName) {
    // The window deletes itself when closed, and closeEvent joins the scan thread before that
    // happens.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Stream Overview - ") + FileName);
    resize(1000, 640);

    FStatus = new QLabel(this);
    FProgress = new QProgressBar(this);
    // The bar runs from 0 to 1000, so a progress fraction of 0.5 shows as 500.
    FProgress->setRange(0, 1000);
    FCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(FCancel, &QPushButton::clicked, this, &TStreamOverviewForm::Cancel);
    auto* top = new QHBoxLayout;
    top->addWidget(FStatus, 1);
    top->addWidget(FProgress);
    top->addWidget(FCancel);

    FTree = new QTreeWidget(this);
    FTree->setHeaderLabels({QStringLiteral("Programs and PIDs")});
    // Only PID items carry kPidRole. Program headings and "Other PIDs" do not, so activating them
    // does nothing.
    connect(FTree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QVariant pid = item->data(0, kPidRole);
        if (pid.isValid()) RequestPid(pid.toUInt());
    });

    // The ten columns must stay in the order of the Cell list in FillTable.
    FModel = new QStandardItemModel(0, 10, this);
    FModel->setHorizontalHeaderLabels(
        {QStringLiteral("PID"), QStringLiteral("Packets"), QStringLiteral("Share (%)"),
         QStringLiteral("Average (kbit/s)"), QStringLiteral("Peak (kbit/s)"),
         QStringLiteral("Scrambled"), QStringLiteral("CC Errors"), QStringLiteral("Format"),
         QStringLiteral("Type"), QStringLiteral("Programs")});
    FSorted = new QSortFilterProxyModel(this);
    FSorted->setSourceModel(FModel);
    // The proxy sorts by kSortRole, not by the displayed text.
    FSorted->setSortRole(kSortRole);
    FTable = new QTableView(this);
    FTable->setModel(FSorted);
    FTable->setSortingEnabled(true);
    FTable->sortByColumn(0, Qt::AscendingOrder);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FTable->verticalHeader()->setDefaultSectionSize(22);
    FTable->verticalHeader()->hide();
    FTable->horizontalHeader()->setStretchLastSection(true);
    connect(FTable, &QTableView::activated, this,
            [this](const QModelIndex& index) { RequestPid(index.data(kPidRole).toUInt()); });

    auto* split = new QSplitter(this);
    split->addWidget(FTree);
    split->addWidget(FTable);
    split->setStretchFactor(1, 2);
    FTabs = new QTabWidget(this);
    FTabs->addTab(split, QStringLiteral("&Services and PIDs"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FTabs, 1);
    // Scanning begins as soon as the window is built.
    Start();
}

TStreamOverviewForm::~TStreamOverviewForm() {
    StopScan();
}

void TStreamOverviewForm::StopScan() {
    // The flag is set before the join, so a running scan stops soon instead of running to its end.
    FCancelFlag = true;
    if (FThread.joinable()) FThread.join();
}

void TStreamOverviewForm::closeEvent(QCloseEvent* event) {
    StopScan();
    event->accept();
}

// Cancel only asks the scan to stop. The thread still ends normally, and ScanDone reports the
// Cancelled status.
void TStreamOverviewForm::Cancel() {
    FCancelFlag = true;
}

void TStreamOverviewForm::Start() {
    FRunning = true;
    FStatus->setText(QStringLiteral("Scanning..."));
    const std::string path = FFileName.toStdString();
    // The path is converted here, on the window's thread, so the thread only needs its own
    // std::string copy.
    FThread = std::thread([this, path] {
        ScanOptions options;
        options.run.cancel = &FCancelFlag;
        // This runs on the scan thread, so the bar is updated through a call queued to the bar's
        // thread: a fraction of 0.25 sets 250.
        options.run.progress = [this](double fraction) {
            QMetaObject::invokeMethod(
                FProgress, [bar = FProgress, fraction] { bar->setValue(int(fraction * 1000)); },
                Qt::QueuedConnection);
        };
        // The partial overview is copied into the queued call, so the window still has it after
        // the scan moves on.
        options.partial = [this](const StreamOverview& partial) {
            QMetaObject::invokeMethod(
                this, [this, partial] { ShowOverview(partial); }, Qt::QueuedConnection);
        };
        // The shared pointer lets the copyable queued call hold the result and move from it on the
        // window's thread.
        auto result = std::make_shared<StreamOverview>();
        const RunResult run = ScanStreamFile(path, options, *result);
        QMetaObject::invokeMethod(
            this,
            [this, result, status = int(run.status),
             message = QString::fromStdString(run.message)] {
                // FOverview is written only here, on the window's thread. Until then it is empty,
                // so RequestPid finds no PID while only partial results are on screen.
                FOverview = std::move(*result);
                ShowOverview(FOverview);
                ScanDone(status, message);
            },
            Qt::QueuedConnection);
    });
}

void TStreamOverviewForm::ShowOverview(const StreamOverview& Overview) {
    FillTree(Overview);
    FillTable(Overview);
    FStatus->setText(QStringLiteral("%1 packets, %2 PIDs, %3 programs")
                         .arg(Overview.packets)
                         .arg(Overview.pids.size())
                         .arg(Overview.programs.size()));
}

void TStreamOverviewForm::ScanDone(int Status, const QString& Message) {
    // The thread has already queued this call as its last act, so the join waits only for it to
    // return.
    if (FThread.joinable()) FThread.join();
    FRunning = false;
    FCancel->setEnabled(false);
    const auto status = static_cast<RunStatus>(Status);
    QString text = QStringLiteral("%1 packets, %2 PIDs, %3 programs")
                       .arg(FOverview.packets)
                       .arg(FOverview.pids.size())
                       .arg(FOverview.programs.size());
    // Charts are added only after a complete scan. A cancelled scan keeps its tables, and an error
    // replaces the whole summary with its message.
    if (status == RunStatus::Ok) {
        FProgress->setValue(1000);
        // Bitrates and duration need a positive duration. Without one, the summary says there is
        // no clock.
        if (FOverview.durationSeconds > 0)
            text += QStringLiteral("; duration %1, %2 kbit/s%3; time base %4")
                        .arg(QString::fromStdString(SecondsToTimeStr(FOverview.durationSeconds)))
                        .arg(Kbits(FOverview.totalBitrate))
                        .arg(FOverview.constantBitrate ? QStringLiteral(" (constant)") : QString())
                        .arg(QString::fromStdString(FOverview.timeSource));
        else
            text += QStringLiteral(
                "; no clock (fewer than two PCRs or arrival time stamps): no bitrates");
        AddCharts();
    } else if (status == RunStatus::Cancelled) {
        text += QStringLiteral(" (cancelled: the figures cover the part scanned)");
    } else {
        text = Message;
    }
    FStatus->setText(text);
    emit Finished();
}

void TStreamOverviewForm::RequestPid(uint32_t PID) {
    const PidOverview* p = FOverview.FindPid(PID);
    // A negative firstOffset means the PID has no known packet position, so nothing is emitted.
    if (p && p->firstOffset >= 0) emit PacketRequested(FFileName, p->firstOffset);
}

void TStreamOverviewForm::FillTree(const StreamOverview& Overview) {
    // Keep what the user opened while the tree refills.
    std::set<QString> expanded;
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        if (FTree->topLevelItem(i)->isExpanded()) expanded.insert(FTree->topLevelItem(i)->text(0));
    // On the first fill, programs are expanded only when there are four or fewer: 3 are expanded,
    // 5 are not.
    const bool first = FTree->topLevelItemCount() == 0;
    FTree->clear();
    // Every PID placed under a program is recorded here, so "Other PIDs" lists only the rest.
    std::set<uint32_t> listed;
    auto addPid = [&](QTreeWidgetItem* parent, uint32_t pid, const QString& role) {
        auto* item = new QTreeWidgetItem(parent, {PidLine(Overview.FindPid(pid), pid, role)});
        item->setData(0, kPidRole, pid);
        listed.insert(pid);
    };
    for (const ProgramOverview& program : Overview.programs) {
        QString title = QStringLiteral("Program %1").arg(program.programNumber);
        if (!program.serviceName.empty())
            title += QStringLiteral(": ") + QString::fromStdString(program.serviceName);
        if (!program.providerName.empty())
            title += QStringLiteral(" (") + QString::fromStdString(program.providerName) +
                     QStringLiteral(")");
        auto* top = new QTreeWidgetItem(FTree, {title});
        addPid(top, program.pmtPid, QStringLiteral("PMT"));
        for (const auto& stream : program.streams) {
            // What the stream's headers say, when they said it; else what the PMT calls it.
            const PidOverview* found = Overview.FindPid(stream.pid);
            const std::string format = found ? EsSummary(found->format) : std::string();
            QString role =
                QString::fromStdString(format.empty() ? StreamTypeName(stream.streamType) : format);
            if (int32_t(stream.pid) == program.pcrPid) role += QStringLiteral(", PCR");
            addPid(top, stream.pid, role);
        }
        // A PCR PID that is not one of the program's streams gets its own line. Negative values
        // are skipped, and so is 0x1FFF, which in MPEG-2 means the program has no PCR.
        if (program.pcrPid >= 0 && program.pcrPid != 0x1FFF &&
            std::none_of(program.streams.begin(), program.streams.end(),
                         [&](const auto& s) { return int32_t(s.pid) == program.pcrPid; }))
            addPid(top, uint32_t(program.pcrPid), QStringLiteral("PCR"));
        // After the first fill, a program stays open only if a program with the same title was
        // open before.
        top->setExpanded(first ? Overview.programs.size() <= 4 : expanded.count(title) > 0);
    }
    auto* others = new QTreeWidgetItem(FTree, {QStringLiteral("Other PIDs")});
    for (const PidOverview& p : Overview.pids)
        if (!listed.count(p.pid)) addPid(others, p.pid, QString::fromStdString(p.role));
    others->setExpanded(first || expanded.count(others->text(0)) > 0);
}

void TStreamOverviewForm::FillTable(const StreamOverview& Overview) {
    // The table is rebuilt from scratch for each overview; the proxy applies the current sort
    // column again.
    FModel->setRowCount(0);
    for (const PidOverview& p : Overview.pids) {
        // For example, 250 of 1000 packets gives 25.00. With no packets at all the share is 0.
        const double share =
            Overview.packets > 0 ? 100.0 * double(p.packets) / double(Overview.packets) : 0;
        QStringList list;
        for (uint32_t n : p.programs) list << QString::number(n);
        const QString programs = list.join(QStringLiteral(", "));
        const QString role = QString::fromStdString(p.role);
        const QString format = QString::fromStdString(EsSummary(p.format));
        FModel->appendRow(
            {Cell(Hex(p.pid), double(p.pid), p.pid),
             Cell(QString::number(p.packets), double(p.packets), p.pid),
             Cell(QString::number(share, 'f', 2), share, p.pid),
             Cell(Kbits(p.averageBitrate), p.averageBitrate, p.pid),
             Cell(Kbits(p.peakBitrate), p.peakBitrate, p.pid),
             Cell(QString::number(p.scrambled), double(p.scrambled), p.pid),
             Cell(QString::number(p.continuityErrors), double(p.continuityErrors), p.pid),
             Cell(format, format, p.pid), Cell(role, role, p.pid),
             Cell(programs, programs, p.pid)});
    }
    FTable->resizeColumnsToContents();
}

void TStreamOverviewForm::AddCharts() {
    // BuildOverviewCharts returns views without a parent, and addTab gives them the tab widget as
    // their parent.
    for (const OverviewChart& chart : BuildOverviewCharts(FOverview)) {
        // A clicked chart point is forwarded in the same form as a tree or table activation, with
        // this window's file name.
        connect(chart.view, &OverviewChartView::packetClicked, this,
                [this](qint64 offset) { emit PacketRequested(FFileName, offset); });
        FTabs->addTab(chart.view, chart.title);
    }
}
