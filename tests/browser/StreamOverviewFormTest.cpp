/*
 * Drives the stream overview window opened from the browser's "Stream Overview" action, waiting
 * each time for its background scan to finish. The tests check the program tree against the
 * computed StreamOverview and the Enter jump back into the browser list. They also check table
 * sorting, the Format column, the chart tabs and a point click back to the list, and that Cancel
 * stops a long scan. TestBrowser keeps messages instead of showing them, and ChildWithPid finds
 * tree rows by the PID stored in their item data.
 */
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <fstream>

#include "browser/OverviewCharts.h"
#include "browser/StreamOverviewForm.h"
#include "browser/TessalyForm.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

class TestBrowser : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;
    QStringList messages;

  protected:
    void ShowMessage(const QString& text) override { messages << text; }
};

// Matches the PID kept under Qt::UserRole + 1 of column 0 and returns the first such child, or
// nullptr when no child has it.
QTreeWidgetItem* ChildWithPid(QTreeWidgetItem* parent, uint32_t pid) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->data(0, Qt::UserRole + 1).toUInt() == pid) return parent->child(i);
    return nullptr;
}

}  // namespace

class StreamOverviewFormTest : public QObject {
    Q_OBJECT
  private slots:
    // Eleven programs, each with its PMT and streams; Enter on a PID brings the list to its first
    // packet; the table sorts by its numbers.
    void treeOfProgramsAndJump() {
        const QString path = QString::fromStdString(
            FixturePath("external/tsduck-test/derived/test-020/test-020.ts"));
        if (path.isEmpty()) QSKIP("test-020 missing");
        TestBrowser browser;
        browser.show();
        QVERIFY(browser.LoadFile(path));
        browser.ActionByText(QStringLiteral("Stream Overview"))->trigger();
        TStreamOverviewForm* form = browser.OverviewForm();
        QVERIFY(form);
        // The scan runs in the background, so every check waits first until Running() turns false,
        // for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 20000);
        const StreamOverview& o = form->Overview();
        QCOMPARE(o.programs.size(), size_t{11});

        QTreeWidget* tree = form->Tree();
        // Eleven program rows come first, in the same order as o.programs, then one "Other PIDs"
        // row.
        QCOMPARE(tree->topLevelItemCount(), 12);  // the programs and "Other PIDs"
        for (int i = 0; i < 11; ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            const ProgramOverview& program = o.programs[size_t(i)];
            QVERIFY(
                top->text(0).startsWith(QStringLiteral("Program %1").arg(program.programNumber)));
            QTreeWidgetItem* pmt = ChildWithPid(top, program.pmtPid);
            QVERIFY(pmt);
            QVERIFY(pmt->text(0).contains(QStringLiteral("PMT")));
            // Children are the streams plus the PMT, plus one PCR row when the PCR PID is set, is
            // not 0x1FFF and is none of the streams: two streams with a separate PCR PID give 4
            // children.
            QCOMPARE(top->childCount(),
                     int(program.streams.size()) + 1 +
                         (program.pcrPid >= 0 && program.pcrPid != 0x1FFF &&
                                  std::none_of(program.streams.begin(), program.streams.end(),
                                               [&](const auto& s) {
                                                   return int32_t(s.pid) == program.pcrPid;
                                               })
                              ? 1
                              : 0));
        }
        QCOMPARE(tree->topLevelItem(11)->text(0), QStringLiteral("Other PIDs"));
        // PID 0x0000 belongs to no program, so it is listed under "Other PIDs".
        QVERIFY(ChildWithPid(tree->topLevelItem(11), 0x0000));

        // Enter on the PMT of the last program: the list shows that PID's first packet.
        const ProgramOverview& last = o.programs.back();
        QTreeWidgetItem* pmt = ChildWithPid(tree->topLevelItem(10), last.pmtPid);
        // The program row is expanded and the tree focused so that Return reaches the tree with
        // the PMT row current.
        tree->topLevelItem(10)->setExpanded(true);
        tree->setFocus();
        tree->setCurrentItem(pmt);
        QTest::keyClick(tree, Qt::Key_Return);
        const int row = browser.ListView1->currentIndex().row();
        // Enter selects the list row holding the first packet of that PID, at the firstOffset the
        // overview recorded.
        QCOMPARE(browser.RowOffset(row), o.FindPid(last.pmtPid)->firstOffset);

        // Sorting the table by packets, busiest first.
        QTableView* table = form->Table();
        QCOMPARE(table->model()->rowCount(), int(o.pids.size()));
        // Column 1 holds packet counts; after the descending sort each row's count is at most the
        // one above it.
        table->sortByColumn(1, Qt::DescendingOrder);
        for (int r = 1; r < table->model()->rowCount(); ++r)
            QVERIFY(table->model()->index(r - 1, 1).data().toLongLong() >=
                    table->model()->index(r, 1).data().toLongLong());
    }

    // The Format column says what each elementary stream carries.
    void formatColumn() {
        const QString path =
            QString::fromStdString(FixturePath("generated/g12_mpeg2_interlaced_ac3.ts"));
        if (path.isEmpty()) QSKIP("g12 missing");
        TestBrowser browser;
        browser.show();
        QVERIFY(browser.LoadFile(path));
        browser.ActionByText(QStringLiteral("Stream Overview"))->trigger();
        TStreamOverviewForm* form = browser.OverviewForm();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 20000);
        QAbstractItemModel* model = form->Table()->model();
        int format = -1;
        // With no "Format" header, format stays -1 and the check below fails; with several, the
        // last one is used.
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Format"))
                format = c;
        QVERIFY(format >= 0);
        QStringList formats;
        for (int r = 0; r < model->rowCount(); ++r)
            formats << model->index(r, format).data().toString();
        // QVERIFY2 prints every format joined by " | " when the expected text is missing.
        QVERIFY2(formats.contains(
                     QStringLiteral("MPEG-2 video Main@Main, 720\u00d7576i, 25 fps, 4:2:0 8-bit")),
                 qPrintable(formats.join(QStringLiteral(" | "))));
        QVERIFY2(formats.contains(QStringLiteral("AC-3 44.1 kHz stereo 192 kb/s")),
                 qPrintable(formats.join(QStringLiteral(" | "))));
        // For the documentation: the window as shown, when a folder is named.
        const QString shots = qEnvironmentVariable("TESSALY_SCREENSHOTS");
        if (!shots.isEmpty()) {
            form->resize(1400, 700);
            QCoreApplication::processEvents();
            QVERIFY(form->grab().save(shots + QStringLiteral("/overview-format.png")));
        }
    }

    // The plots come as tabs once the scan is done; clicking a PCR point shows its packet.
    void plotPointLeadsToItsPacket() {
        const QString path = QString::fromStdString(FixturePath("generated/g01_h264_aac_spts.ts"));
        if (path.isEmpty()) QSKIP("g01 missing");
        TestBrowser browser;
        browser.show();
        QVERIFY(browser.LoadFile(path));
        browser.ActionByText(QStringLiteral("Stream Overview"))->trigger();
        TStreamOverviewForm* form = browser.OverviewForm();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 20000);
        QTabWidget* tabs = form->Tabs();
        QCOMPARE(tabs->count(), 4);
        // The "&" marks the tab's keyboard mnemonic in its caption.
        QCOMPARE(tabs->tabText(2), QStringLiteral("PCR &Interval"));
        auto* view = qobject_cast<OverviewChartView*>(tabs->widget(2));
        QVERIFY(view);
        auto* series = qobject_cast<QXYSeries*>(view->chart()->series().first());
        QVERIFY(series);
        const auto& points = form->Overview().pcrSeries[0].interval.Points();
        // The chart has one point for each interval point of the first PCR series, in the same
        // order.
        QCOMPARE(series->count(), int(points.size()));
        QCOMPARE(series->at(7).y(), points[7].y);
        // Emitting clicked stands in for a mouse click on point 7 and should select the packet at
        // that point's offset.
        emit series->clicked(series->at(7));
        QCOMPARE(browser.RowOffset(browser.ListView1->currentIndex().row()), points[7].offset);
    }

    // Cancel stops a long scan; what was read stays shown.
    void cancelStopsTheScan() {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("long.ts")).toStdString();
        WriteWholeFile(path, MakeStream(100));
        {
            // 16 GiB without a sync byte after the packets: long to scan, nothing on disk.
            std::ofstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            // Writing a single byte at 2^34 - 1 makes the file 16 GiB long after the 100 packets.
            file.seekp((int64_t{1} << 34) - 1);
            file.put('\0');
        }
        auto* form = new TStreamOverviewForm(QString::fromStdString(path));
        form->show();
        // The form is built without a browser, and the first push button found is clicked to
        // cancel the scan.
        form->findChild<QPushButton*>()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 20000);
        const QString status = form->findChild<QLabel*>()->text();
        // The status label reports "cancelled" once the scan has stopped, and QVERIFY2 prints the
        // label otherwise.
        QVERIFY2(status.contains(QStringLiteral("cancelled")), qPrintable(status));
        form->close();
    }
};

TESSALY_QTEST_MAIN(StreamOverviewFormTest)
#include "StreamOverviewFormTest.moc"
