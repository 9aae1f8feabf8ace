/*
 * Lists a capture's tables by PID, sub-table and version, filled from a scan that runs on its own
 * thread. The constructor builds the list, the figures box and the decoded-field pane, opens a
 * separate read-only stream for decoding, and calls Start. The scan thread hands copies of the
 * inventory back through queued calls: Show for each partial result, then Show and ScanDone once
 * at the end. Show rebuilds the whole list and keeps the selection, and ApplyFilter hides rows by
 * text. VersionOf turns a row back into its inventory entries for ShowVersion and GoToFirstPacket.
 * StopScan raises the shared cancel flag and joins the thread before the window goes away.
 */
#include "browser/TablesForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "analysis/Epg.h"
#include "analysis/TableInventoryScan.h"
#include "browser/FieldTreeModel.h"
#include "core/StreamInfo.h"
#include "core/TextFormat.h"
#include "psi/SpliceNames.h"

namespace {

// Stored on every row's column 0. PID rows get -1, so VersionOf and the selection keeping in Show
// pass over them.
constexpr int kTableRole = Qt::UserRole + 1;    // index into the inventory's tables
// PID rows never set this role; their kTableRole of -1 already excludes them.
constexpr int kVersionRole = Qt::UserRole + 2;  // index into its versions, -1 for the table

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString Interval(const Repetition& r) {
    // A count of zero intervals means there is no gap to measure, so the column shows "-" rather
    // than three zeros.
    if (r.intervals == 0) return QStringLiteral("-");
    return QStringLiteral("%1 / %2 / %3")
        .arg(r.minSeconds, 0, 'f', 3)
        .arg(r.AverageSeconds(), 0, 'f', 3)
        .arg(r.maxSeconds, 0, 'f', 3);
}

// The cue column: command, event, splice time, duration and pre-roll (marked when short).
QString CueText(const TableVersion& v) {
    // Each part is added only when its has_ flag is set, so a cue with none of them shows just its
    // command name.
    const TSpliceCue& c = v.cue;
    // A negative command type means the command was not readable, so there is no name to look up.
    QString text = c.splice_command_type >= 0
                       ? Text(SpliceCommandName(static_cast<uint32_t>(c.splice_command_type)))
                       : QStringLiteral("(encrypted or cut)");
    if (c.has_event) text += QStringLiteral(" #%1").arg(c.splice_event_id);
    if (c.has_pts_time) {
        text += QStringLiteral(", splice at ") +
                Text(SecondsToTimeStr(double(c.SpliceTime()) / kPTSTicksPerSecond));
    }
    if (c.has_duration)
        text += QStringLiteral(", for ") +
                Text(SecondsToTimeStr(double(c.duration) / kPTSTicksPerSecond));
    // Pre-roll needs both the arrival time and a splice time. A negative value means the cue came
    // after the moment it announces.
    if (v.has_arrival && c.has_pts_time) {
        const double preroll = v.PrerollSeconds();
        text += QStringLiteral(", pre-roll %1 s").arg(preroll, 0, 'f', 3);
        // Only commands for which IsSpliceOrSignal holds are flagged, and only when the pre-roll
        // is under kShortPrerollSeconds. Other commands show the figure without a mark.
        if (c.IsSpliceOrSignal() && preroll < kShortPrerollSeconds)
            text += preroll < 0 ? QStringLiteral(" (after its splice time)")
                                : QStringLiteral(" (less than 4 s)");
    }
    if (v.has_arrival_utc) {
        // Adding the pre-roll to the arrival time gives the splice instant itself in UTC. Without
        // a pre-roll, the arrival time is used as it is.
        const double utc =
            v.arrival_utc + (v.has_arrival && c.has_pts_time ? v.PrerollSeconds() : 0);
        // fmod keeps only the seconds into the day. For example, 90061.5 becomes 3661.5.
        text += QStringLiteral(", at %1 UTC").arg(Text(SecondsToTimeStr(std::fmod(utc, 86400.0))));
    }
    return text;
}

}  // namespace

TTablesForm::TTablesForm(const QString& FileName, QWidget* parent)
    : QWidget(parent, Qt::Window), FFileName(FileName) {
    // The window deletes itself on close. The destructor's StopScan then joins the scan thread.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tables - ") + FileName);
    resize(1200, 700);

    FStatus = new QLabel(this);
    FProgress = new QProgressBar(this);
    // The scan reports a fraction, which the progress callback scales by 1000 onto this range. For
    // example, 0.25 becomes 250.
    FProgress->setRange(0, 1000);
    FCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(FCancel, &QPushButton::clicked, this, &TTablesForm::Cancel);
    FFilter = new QLineEdit(this);
    FFilter->setPlaceholderText(QStringLiteral("PID, table or service"));
    FFilter->setClearButtonEnabled(true);
    auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    filterLabel->setBuddy(FFilter);
    connect(FFilter, &QLineEdit::textChanged, this, &TTablesForm::ApplyFilter);
    auto* top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(FFilter, 1);
    top->addWidget(FStatus, 1);
    top->addWidget(FProgress);
    top->addWidget(FCancel);

    FList = new QTreeWidget(this);
    FList->setHeaderLabels(
        {QStringLiteral("Table"), QStringLiteral("Cue"), QStringLiteral("Sections"),
         QStringLiteral("Packets"), QStringLiteral("Repetitions"),
         QStringLiteral("Interval min / avg / max (s)"), QStringLiteral("CRC errors")});
    FList->setUniformRowHeights(true);
    FList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Changing the current row, whether by click, keys or Show's restore, redraws the figures and
    // the decoded tree.
    connect(FList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowVersion(item); });
    connect(FList, &QTreeWidget::itemActivated, this, [this] { GoToFirstPacket(); });

    FContentModel = new FieldTreeModel(this);
    FContent = new QTreeView(this);
    FContent->setModel(FContentModel);
    FContent->setHeaderHidden(true);
    FContent->setUniformRowHeights(true);
    FFigures = new QPlainTextEdit(this);
    FFigures->setReadOnly(true);
    FFigures->setMaximumHeight(FFigures->fontMetrics().lineSpacing() * 5);
    FGoTo = new QPushButton(QStringLiteral("&Go to First Packet"), this);
    FGoTo->setEnabled(false);
    connect(FGoTo, &QPushButton::clicked, this, &TTablesForm::GoToFirstPacket);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(FFigures);
    rightLayout->addWidget(FContent, 1);
    rightLayout->addWidget(FGoTo, 0, Qt::AlignLeft);

    auto* split = new QSplitter(this);
    split->addWidget(FList);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    // This stream is used only to decode the selected version. If the stream info cannot be read
    // or the file will not open, FStream stays empty: ShowVersion then shows figures but no
    // fields. The scan is started in either case.
    StreamInfo info;
    const std::string path = FileName.toStdString();
    if (ReadStreamInfo(path, info, nullptr) == StreamInfoError::None &&
        FFile.Open(path, File::Mode::Read))
        FStream = MakeTSFileStream(FFile, info.packetLength, info.junkLength);
    // The scan opens the path by itself, so it does not depend on FStream.
    Start();
}

TTablesForm::~TTablesForm() {
    StopScan();
}

void TTablesForm::StopScan() {
    // Setting the flag first lets the scan stop early, so join does not wait for the whole file.
    FCancelFlag = true;
    if (FThread.joinable()) FThread.join();
}

void TTablesForm::closeEvent(QCloseEvent* event) {
    StopScan();
    event->accept();
}

void TTablesForm::Cancel() {
    // This only asks the scan to stop. The thread still delivers the inventory found so far, and
    // ScanDone then shows the scan's message instead of the totals.
    FCancelFlag = true;
}

void TTablesForm::Start() {
    FRunning = true;
    FStatus->setText(QStringLiteral("Scanning..."));
    const std::string path = FFileName.toStdString();
    // The path is copied into the lambda so the thread never reads FFileName. Everything the
    // thread produces reaches the widgets only through queued calls on the window's thread.
    FThread = std::thread([this, path] {
        InventoryScanOptions options;
        options.run.cancel = &FCancelFlag;
        // The queued call is tied to the progress bar itself, so it is dropped if the bar has been
        // destroyed.
        options.run.progress = [this](double fraction) {
            QMetaObject::invokeMethod(
                FProgress, [bar = FProgress, fraction] { bar->setValue(int(fraction * 1000)); },
                Qt::QueuedConnection);
        };
        // partial is captured by value, so the scan may keep changing its own copy after the call
        // is queued.
        options.partial = [this](const TableInventory& partial) {
            QMetaObject::invokeMethod(
                this, [this, partial] { Show(partial); }, Qt::QueuedConnection);
        };
        auto names = std::make_shared<EpgBuilder>();
        // Only sections whose first byte is one of these two table ids go to the EpgBuilder. That
        // builder is the source of the service names.
        options.sections = [names](uint16_t, const uint8_t* s, int32_t size, int64_t) {
            if (s[0] == 0x42 || s[0] == 0x46) names->Section(s, size);
        };
        auto result = std::make_shared<TableInventory>();
        const RunResult run = ScanTableInventory(path, options, *result);
        // Empty names are skipped, so those services leave their rows unnamed.
        auto services = std::make_shared<std::map<uint16_t, QString>>();
        for (const EpgService& service : names->Take().services)
            if (!service.name.empty())
                (*services)[service.service_id] = QString::fromStdString(service.name);
        QMetaObject::invokeMethod(
            this,
            [this, result, services, status = int(run.status),
             message = QString::fromStdString(run.message)] {
                // The names are stored before the final Show, so only the last refill labels rows
                // with service names. Partial refills show none.
                FServiceNames = std::move(*services);
                Show(*result);
                ScanDone(status, message);
            },
            Qt::QueuedConnection);
    });
}

void TTablesForm::ScanDone(int Status, const QString& Message) {
    // The queued call is posted as the thread's last step, so this join returns once the thread
    // has unwound.
    if (FThread.joinable()) FThread.join();
    FRunning = false;
    FCancel->setEnabled(false);
    FProgress->setValue(1000);
    if (Status == int(RunStatus::Ok)) {
        FStatus->setText(QStringLiteral("%1 sub-tables in %2 packets")
                             .arg(FInventory.tables.size())
                             .arg(FInventory.packets));
    } else {
        FStatus->setText(Message);
    }
    emit Finished();
}

void TTablesForm::Show(const TableInventory& Inventory) {
    // Keep the selection across the refill: by PID, table and extension and version.
    int table = -1, version = -1;
    if (QTreeWidgetItem* item = FList->currentItem()) {
        table = item->data(0, kTableRole).toInt();
        version = item->data(0, kVersionRole).toInt();
    }
    const SubTable* selected = table >= 0 && size_t(table) < FInventory.tables.size()
                                   ? &FInventory.tables[size_t(table)]
                                   : nullptr;
    // Packs PID, table_id and extension into one value to compare rows across the refill. All ones
    // is used when nothing is selected and matches no row.
    const uint64_t key = selected ? (uint64_t{selected->pid} << 32 |
                                     uint64_t{selected->table_id} << 16 | selected->extension)
                                  : ~uint64_t{0};
    FInventory = Inventory;
    // Updates are held back during the refill to avoid a repaint for each row. Signals are blocked
    // so that clear() and the new rows do not call ShowVersion with a missing or half-built item.
    FList->setUpdatesEnabled(false);
    FList->blockSignals(true);
    FList->clear();
    QTreeWidgetItem* pidItem = nullptr;
    int32_t pid = -1;
    QTreeWidgetItem* current = nullptr;
    for (size_t i = 0; i < FInventory.tables.size(); ++i) {
        const SubTable& t = FInventory.tables[i];
        // A new PID row starts whenever the PID differs from the previous table's. A PID whose
        // tables are not next to each other in the inventory would therefore get more than one
        // top-level row.
        if (t.pid != pid) {
            pid = t.pid;
            pidItem = new QTreeWidgetItem(FList, {QStringLiteral("PID ") + Text(HexStr(t.pid, 4))});
            pidItem->setData(0, kTableRole, -1);
            pidItem->setExpanded(true);
        }
        QString name = Text(InventoryTableName(t.table_id)) + QStringLiteral(" (table_id ") +
                       Text(HexStr(t.table_id, 2)) + QStringLiteral(")");
        if (t.has_extension)
            name += QStringLiteral(" ") + Text(InventoryExtensionName(t.table_id)) +
                    QStringLiteral(" %1").arg(t.extension);
        // Only for table ids in this set is the extension looked up as a service_id in
        // FServiceNames.
        const bool perService = t.table_id == 0x02 || (t.table_id >= 0x4E && t.table_id <= 0x6F);
        if (const auto found = FServiceNames.find(t.extension);
            t.has_extension && perService && found != FServiceNames.end())
            name += QStringLiteral(" \"") + found->second + QStringLiteral("\"");
        auto* tableItem = new QTreeWidgetItem(
            pidItem,
            {name,
             t.dropped_versions > 0 ? QStringLiteral("%1 versions not kept").arg(t.dropped_versions)
                                    : QString(),
             QString::number(t.sections), QString(), QString::number(t.repetition.count),
             Interval(t.repetition), QString::number(t.crc_errors)});
        tableItem->setData(0, kTableRole, int(i));
        tableItem->setData(0, kVersionRole, -1);
        const uint64_t here = uint64_t{t.pid} << 32 | uint64_t{t.table_id} << 16 | t.extension;
        // A selected sub-table row is restored as the table row. A selected version row is
        // restored further down, by matching the same version index.
        if (here == key && version < 0) current = tableItem;
        for (size_t k = 0; k < t.versions.size(); ++k) {
            const TableVersion& v = t.versions[k];
            QString label = v.version_number >= 0
                                ? QStringLiteral("version %1").arg(v.version_number)
                                : QStringLiteral("#%1").arg(k);
            label += v.Complete() ? QString() : QStringLiteral(" (incomplete)");
            auto* item = new QTreeWidgetItem(
                tableItem,
                {label, v.has_cue ? CueText(v) : QString(),
                 QStringLiteral("%1 of %2").arg(v.sections.count()).arg(v.last_section_number + 1),
                 QStringLiteral("%1 - %2").arg(v.first_packet).arg(v.last_packet),
                 QString::number(v.repetition.count), Interval(v.repetition), QString()});
            item->setData(0, kTableRole, int(i));
            item->setData(0, kVersionRole, int(k));
            if (here == key && int(k) == version) current = item;
        }
        // Tables with more than eight versions start collapsed to keep the list short.
        tableItem->setExpanded(t.versions.size() <= 8);
    }
    FList->blockSignals(false);
    // Called after signals are back on, so restoring a row also refreshes the right-hand pane
    // through currentItemChanged.
    if (current != nullptr) FList->setCurrentItem(current);
    // A refill recreates every row visible, so the current filter text must be applied again.
    ApplyFilter();
    FList->setUpdatesEnabled(true);
}

void TTablesForm::ApplyFilter() {
    const QString wanted = FFilter->text().trimmed();
    for (int p = 0; p < FList->topLevelItemCount(); ++p) {
        QTreeWidgetItem* pidItem = FList->topLevelItem(p);
        bool anyShown = false;
        for (int c = 0; c < pidItem->childCount(); ++c) {
            QTreeWidgetItem* table = pidItem->child(c);
            // Only column 0 of PID and table rows is matched. Version rows and the cue column are
            // not searched, and versions are shown or hidden with their table. A PID that matches
            // keeps all its tables.
            const bool shown = wanted.isEmpty() ||
                               pidItem->text(0).contains(wanted, Qt::CaseInsensitive) ||
                               table->text(0).contains(wanted, Qt::CaseInsensitive);
            table->setHidden(!shown);
            anyShown = anyShown || shown;
        }
        // A PID row is hidden only when none of its tables is shown.
        pidItem->setHidden(!anyShown);
    }
}

const TableVersion* TTablesForm::VersionOf(QTreeWidgetItem* Item, const SubTable** Table) const {
    if (Item == nullptr) return nullptr;
    const int table = Item->data(0, kTableRole).toInt();
    const int version = Item->data(0, kVersionRole).toInt();
    if (table < 0 || size_t(table) >= FInventory.tables.size()) return nullptr;
    const SubTable& t = FInventory.tables[size_t(table)];
    // Table is filled whenever the row's table index is valid, even if no version is found below.
    if (Table) *Table = &t;
    // A sub-table row stands for its latest version.
    const int chosen = version >= 0     ? version
                       : t.current >= 0 ? t.current
                                        : int(t.versions.size()) - 1;
    if (chosen < 0 || size_t(chosen) >= t.versions.size()) return nullptr;
    return &t.versions[size_t(chosen)];
}

void TTablesForm::ShowVersion(QTreeWidgetItem* Item) {
    const SubTable* t = nullptr;
    const TableVersion* v = VersionOf(Item, &t);
    // Go to First Packet is enabled only while the selected row resolves to a version. PID rows
    // and tables without versions disable it.
    FGoTo->setEnabled(v != nullptr);
    if (v == nullptr) {
        FContentModel->Clear();
        FFigures->clear();
        return;
    }
    QString figures =
        QStringLiteral(
            "PID %1, %2: %3 of %4 sections%5; packets %6 to %7; %8 repetitions, "
            "interval min / avg / max %9 s")
            .arg(Text(HexStr(t->pid, 4)), Text(InventoryTableName(t->table_id)))
            .arg(v->sections.count())
            .arg(v->last_section_number + 1)
            .arg(v->Complete() ? QStringLiteral(" (complete)") : QStringLiteral(" (incomplete)"))
            .arg(v->first_packet)
            .arg(v->last_packet)
            .arg(v->repetition.count)
            .arg(Interval(v->repetition));
    if (v->has_cue) figures += QStringLiteral("\nCue: ") + CueText(*v);
    FFigures->setPlainText(figures);
    FieldTree tree;
    tree.SetNotes(true);
    if (FStream.file != nullptr) {
        DrawTableVersion(FStream, *t, *v, tree, FieldTree::kTop);
        // With 192-byte packets, the group ranges start four bytes before the junk length.
        tree.FillGroupRanges(FStream.JunkLength - (FStream.PacketLength == 192 ? 4 : 0),
                             FStream.PacketLength);
    }
    FContentModel->SetTree(std::move(tree));
    FContent->expandToDepth(4);
}

void TTablesForm::GoToFirstPacket() {
    const TableVersion* v = VersionOf(FList->currentItem(), nullptr);
    if (v == nullptr || v->places.empty()) return;
    int64_t offset = v->places.front().offset;
    // The smallest offset over all places is taken, so the order of places is not relied on.
    for (const SectionPlace& place : v->places) offset = std::min(offset, place.offset);
    emit PacketRequested(FFileName, offset);
}
