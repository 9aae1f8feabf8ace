/*
 * Drives the packet browser window on a sample transport stream through its public members and
 * simulated input. The tests check that keys, the wheel and the scroll bar move the listed rows in
 * 188-byte packet steps, and that a clicked row fills the field tree and the copy texts. They also
 * check row colours, the seen-PID and program lists, and the Find commands. SearchForm captures
 * messages and scripts the PID prompt, and Run waits for each background search to finish before
 * anything is checked. The last two slots test FieldTreeModel and PacketScroll on their own,
 * without a window.
 */
#include <QAbstractItemModel>
#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QtTest>
#include <optional>

#include "browser/FieldTreeModel.h"
#include "browser/PacketScroll.h"
#include "browser/TessalyForm.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/WideStreams.h"

namespace {

// Keeps every message in messages instead of showing it, and gives answer to every text prompt, so
// a test can script the PID input and then read what the form reported.
class SearchForm : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;
    QStringList messages;
    std::optional<QString> answer;  // what the PID input box returns

  protected:
    void ShowMessage(const QString& text) override { messages << text; }
    std::optional<QString> AskText(const QString&, const QString&, const QString&) override {
        return answer;
    }
};

// Display text of a list cell; the tests read column 1 as the PID (such as "0x0014"), column 9 as
// the PSI name, column 10 as INFO, and use columns 3 and 4 being non-empty to pick PCR and PTS
// rows.
QString Cell(const TTessalyForm& form, int row, int column) {
    return form.ListView1->model()->index(row, column).data().toString();
}

QColor Background(const TTessalyForm& form, int row) {
    return form.ListView1->model()->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color();
}

// -1 when the list has no current index.
int SelectedRow(const TTessalyForm& form) {
    return form.ListView1->currentIndex().row();
}

void Key(TTessalyForm& form, Qt::Key key) {
    QTest::keyClick(form.ListView1, key);
}

// Runs a menu command and waits for the search it starts to end.
void Run(TTessalyForm& form, const char* caption) {
    form.ActionByText(QString::fromLatin1(caption))->trigger();
    // Polls for up to 20 seconds; a search still running after that fails the test.
    QTRY_VERIFY_WITH_TIMEOUT(!form.SearchRunning(), 20000);
    QCoreApplication::processEvents();  // the end of the search is reported by a queued call
}

const QString kSample = QStringLiteral(TESSALY_SOURCE_DIR "/samples/g01_h264_aac_spts.ts");

// For the documentation, when a folder is named: the tree of the selected packet with its SPS
// level_idc selected and its byte marked in the hex view.
void ScreenshotOfTheSps(TTessalyForm& form) {
    // Unset or empty means no screenshot, so normal runs skip the resizing and saving below.
    const QString shots = qEnvironmentVariable("TESSALY_SCREENSHOTS");
    if (shots.isEmpty()) return;
    form.resize(1400, 800);
    // Expanding first lets the recursive match below find nested fields, and lets the view select
    // them.
    form.TreeView1->expandAll();
    QAbstractItemModel* model = form.TreeView1->model();
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("level_idc"), 1,
                     Qt::MatchStartsWith | Qt::MatchRecursive);
    // If no field starts with "level_idc", the screenshot is still saved with the current
    // selection unchanged.
    if (!found.isEmpty()) form.TreeView1->setCurrentIndex(found.first());
    QCoreApplication::processEvents();
    form.grab().save(shots + QStringLiteral("/idr-tree.png"));
}

}  // namespace

class PacketBrowserFormTest : public QObject {
    Q_OBJECT

  private slots:
    void keysWheelAndScrollBarMoveTheRows() {
        SearchForm form;
        form.resize(1100, 700);
        form.show();
        // Processing events lets the panes take their sizes before loading, so RowsCount reflects
        // the visible height.
        QCoreApplication::processEvents();  // the panes take their sizes
        QVERIFY(form.LoadFile(kSample));
        const int rows = form.RowsCount();
        QVERIFY(rows > 5);
        const int64_t packets = form.PacketCount();
        // 407772 / 188 = 2169 whole packets of 188 bytes.
        QCOMPARE(packets, 407772 / 188);
        // The scroll bar has one step per packet here (maximum 2168), because the file is small
        // enough for a step of one packet.
        QCOMPARE(form.ScrollBar1->maximum(), packets - 1);

        // Down on the last row scrolls one packet under the selection.
        for (int i = 0; i < rows - 1; ++i) Key(form, Qt::Key_Down);
        QCOMPARE(SelectedRow(form), rows - 1);
        QCOMPARE(form.RowOffset(0), 0);
        // The selection stays on the last row while the list moves one packet, so row 0 then
        // starts at byte 188 and the scroll bar reads 1.
        Key(form, Qt::Key_Down);
        QCOMPARE(form.RowOffset(0), 188);
        QCOMPARE(SelectedRow(form), rows - 1);
        QCOMPARE(form.ScrollBar1->value(), 1);

        // The wheel steps like the keys, and the tree follows the selection.
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // An angle delta of -120 is one notch down, and it moves the list one more packet: row 0
        // goes from 188 to 376.
        QCoreApplication::sendEvent(form.ListView1->viewport(), &wheel);
        QCOMPARE(form.RowOffset(0), 2 * 188);
        // The tree shows the PID of the selected last row in hex, which proves it was refilled
        // after the wheel moved the list.
        QVERIFY(
            form.TreeText().contains(QStringLiteral("0x%1").arg(Cell(form, rows - 1, 1).mid(2))));
        for (int i = 0; i < rows - 1; ++i) Key(form, Qt::Key_Up);
        QCOMPARE(SelectedRow(form), 0);
        // Up on row 0 scrolls back one packet, so row 0 goes from 376 to 188.
        Key(form, Qt::Key_Up);
        QCOMPARE(form.RowOffset(0), 188);

        Key(form, Qt::Key_PageDown);
        // After a page the scroll bar value is the packet index of row 0, so the offset is that
        // value times 188.
        QCOMPARE(form.RowOffset(0), int64_t{form.ScrollBar1->value()} * 188);
        QVERIFY(form.ScrollBar1->value() > 1);
        Key(form, Qt::Key_End);
        // End shows the last packet (index 2168, offset 2168 × 188) on the last visible row.
        QCOMPARE(form.RowOffset(form.RowsCount() - 1), (packets - 1) * 188);
        Key(form, Qt::Key_Home);
        QCOMPARE(form.RowOffset(0), 0);

        // Dragging the scroll bar lists the packet at its position.
        form.ScrollBar1->setValue(1000);
        // The scroll bar sets row 0 to packet 1000, at offset 188000.
        QCOMPARE(form.RowOffset(0), 1000 * 188);
    }

    void clickedRowShowsItsTreeAndCopyTexts() {
        SearchForm form;
        form.resize(1100, 700);
        form.show();
        QVERIFY(form.LoadFile(kSample));
        const QRect rect = form.ListView1->visualRect(form.ListView1->model()->index(3, 0));
        QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, rect.center());
        // The tree fills after the click is handled, so QTRY polls for the PID line with its
        // 13-bit width.
        QTRY_VERIFY(form.TreeText().contains(
            QStringLiteral("PID                                  : %1 (13 bits)")
                .arg(Cell(form, 3, 1))));
        QVERIFY(form.TreeText().startsWith(QStringLiteral("Packet\r\n")));

        // ListText gives one CRLF-ended line per visible row, with each cell followed by ", ",
        // including the last cell.
        const QStringList lines = form.ListText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), form.RowsCount());
        QVERIFY(lines[3].startsWith(Cell(form, 3, 0) + QStringLiteral(", ") + Cell(form, 3, 1) +
                                    QStringLiteral(", ")));
        QVERIFY(lines[3].endsWith(QStringLiteral(", ")));
        // Even siblings are shaded; structure names with "()" are bold.
        const QAbstractItemModel* tree = form.TreeView1->model();
        const QModelIndex root = tree->index(0, 0);
        // The first child of the top node gets the light grey brush and the second gets no
        // background role.
        QCOMPARE(tree->index(0, 0, root).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(0xF6, 0xF6, 0xF6));
        QVERIFY(!tree->index(1, 0, root).data(Qt::BackgroundRole).isValid());
        // Copy2Click puts the same text on the clipboard that TreeText returns.
        form.Copy2Click();
        QCOMPARE(QGuiApplication::clipboard()->text(), form.TreeText());
    }

    void rowColours() {
        SearchForm form;
        form.resize(1100, 900);
        form.show();
        QVERIFY(form.LoadFile(kSample));
        bool sawPAT = false, sawPMT = false, sawPCR = false, sawPTS = false;
        // The first pages hold each kind of row at least once.
        for (int page = 0; page < 5; ++page, Key(form, Qt::Key_PageDown)) {
            for (int r = 0; r < form.RowsCount(); ++r) {
                const QColor bg = Background(form, r);
                // The checks run in order, so a PAT or PMT row is never tested as a PCR or PTS
                // row, and a PCR row is never tested as a PTS row. Each flag is overwritten by
                // every row of its kind.
                if (Cell(form, r, 9) == QLatin1String("PAT"))
                    sawPAT = bg == QColor(0xFF, 0xE0, 0xE0);
                else if (Cell(form, r, 9) == QLatin1String("PMT"))
                    sawPMT = bg == QColor(0xC9, 0xE9, 0xFF);
                else if (!Cell(form, r, 3).isEmpty())
                    sawPCR = bg == QColor(0xE0, 0xFF, 0xE0);
                else if (!Cell(form, r, 4).isEmpty())
                    sawPTS = bg == QColor(0xFF, 0xFF, 0xE0);
            }
        }
        QVERIFY(sawPAT);
        QVERIFY(sawPMT);
        QVERIFY(sawPCR);
        QVERIFY(sawPTS);
    }

    void seenListsOfEveryPid() {
        // Every PID and a thousand programs: each listed once, the programs in order.
        const WideStreamShape shape;
        TempDir dir;
        WriteWholeFile(dir.File("wide.ts"), MakeWideStream(shape));
        SearchForm form;
        QVERIFY(form.LoadFile(QString::fromStdString(dir.File("wide.ts"))));
        // The generated stream uses every PID, and 0x1FFF (8191) entries are expected both in the
        // list box and in SeenPIDs.
        QCOMPARE(form.lboxSeenPIDs->count(), 0x1FFF);
        QCOMPARE(int(form.SeenPIDs().size()), 0x1FFF);
        QCOMPARE(form.lboxSeenPrograms->count(), shape.programs);
        for (int i = 0; i < form.lboxSeenPrograms->count(); ++i)
            QCOMPARE(form.lboxSeenPrograms->item(i)->text().mid(2).toInt(), i + 1);
    }

    void searchesAndSeenLists() {
        const std::string path = FixturePath("external/tsduck-test/input/test-018.ts");
        if (path.empty()) QSKIP("fixture not found: external/tsduck-test/input/test-018.ts");
        SearchForm form;
        form.resize(1100, 500);
        form.show();
        form.ActionByText(QStringLiteral("Find Next PAT"))->trigger();
        // Before any file is loaded, a search command only reports "No file loaded.".
        QCOMPARE(form.messages, QStringList{QStringLiteral("No file loaded.")});
        form.messages.clear();
        QVERIFY(form.LoadFile(QString::fromStdString(path)));
        QVERIFY(
            !form.lboxSeenPIDs->findItems(QStringLiteral("0x0000"), Qt::MatchExactly).isEmpty());
        QVERIFY(!form.lboxSeenPrograms->findItems(QStringLiteral("# 1"), Qt::MatchStartsWith)
                     .isEmpty());
        // Programs sort by number (# 2 before # 10).
        QList<int> programs;
        for (int i = 0; i < form.lboxSeenPrograms->count(); ++i)
            programs << form.lboxSeenPrograms->item(i)->text().mid(2).toInt();
        QList<int> sorted = programs;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(programs, sorted);
        QVERIFY(programs.size() > 10);

        struct Case {
            const char* command;
            QString psi;  // the PSI cell of the hit's row
            QString pid;
        };
        for (const Case& c :
             {Case{"Find Next PAT", "PAT", "0x0000"}, Case{"Find Next NIT", "NIT-AN", "0x0010"},
              Case{"Find Next SDT", "SDT-ATS", "0x0011"}, Case{"Find Next TDT", "TDT", "0x0014"},
              Case{"Find Next TOT", "TOT", "0x0014"}, Case{"Find Next PMT", "PMT", ""}}) {
            Run(form, c.command);
            QVERIFY2(form.messages.isEmpty(), c.command);
            // Each hit is brought to row 0 and selected, so the cells of row 0 describe the found
            // packet.
            QCOMPARE(Cell(form, 0, 9), c.psi);
            if (!c.pid.isEmpty()) QCOMPARE(Cell(form, 0, 1), c.pid);
            QCOMPARE(SelectedRow(form), 0);
            QVERIFY(form.TreeText().startsWith(QStringLiteral("Packet")));
        }
        Run(form, "Find Next EIT");
        // No EIT is found, so "Not found" is the only message.
        QCOMPARE(form.messages, QStringList{QStringLiteral("Not found")});
        form.messages.clear();

        // Find PID from the selected row finds that row; Search Again the next one.
        form.answer = QStringLiteral("0x0014");
        Run(form, "Find PID");
        const int64_t first = form.RowOffset(0);
        QCOMPARE(Cell(form, 0, 1), QStringLiteral("0x0014"));
        // The second search starts at the selected row itself, so it stops on the same packet.
        Run(form, "Find PID");
        QCOMPARE(form.RowOffset(0), first);
        // Search Again repeats the last PID search from the packet after the selection.
        Run(form, "Search Again");
        QVERIFY(form.RowOffset(0) > first);
        QCOMPARE(Cell(form, 0, 1), QStringLiteral("0x0014"));

        const int64_t before = form.RowOffset(0);
        // Each input is rejected or not found with one message, and the list stays where it was:
        // "0X1FFF" fails the format check, "0x2000" is above the 13-bit range, and "0x00G0" has a
        // non-hex digit.
        for (const auto& [input, message] :
             std::vector<std::pair<QString, QString>>{{"0X1FFF", "PID must be in 0xXXXX format."},
                                                      {"0x2000", "0x2000 is out of range."},
                                                      {"0x00G0", "0x00G0 is invalid PID."},
                                                      {"0x1234", "Not found"}}) {
            form.messages.clear();
            form.answer = input;
            Run(form, "Find PID");
            QCOMPARE(form.messages, QStringList{message});
            QCOMPARE(form.RowOffset(0), before);
        }
        form.messages.clear();
        form.answer = std::nullopt;
        form.ActionByText(QStringLiteral("Find PID"))->trigger();
        // When the prompt returns nothing, Find PID shows no message.
        QVERIFY(form.messages.isEmpty());
    }

    // Ctrl+K goes from random access point to random access point; the list names the picture.
    void nextRandomAccessPointByItsShortcut() {
        SearchForm form;
        form.resize(1100, 500);
        form.show();
        form.activateWindow();
        // The window must be active for the Ctrl+K shortcut to reach the action when the key is
        // sent to the list.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.LoadFile(kSample));
        QCOMPARE(form.ActionByText(QStringLiteral("Next Random Access Point"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_K));
        QList<int64_t> hits;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(form.ListView1, Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(!form.SearchRunning(), 20000);
            QCoreApplication::processEvents();
            QVERIFY(form.messages.isEmpty());
            const int row = SelectedRow(form);
            hits << form.RowOffset(row);
            if (i == 0) {
                // The first one is the first video PES: its INFO cell names the IDR picture.
                QCOMPARE(Cell(form, row, 1), QStringLiteral("0x0100"));
                // QVERIFY2 prints the whole INFO cell when it does not end in " IDR".
                QVERIFY2(Cell(form, row, 10).endsWith(QStringLiteral(" IDR")),
                         qPrintable(Cell(form, row, 10)));
                ScreenshotOfTheSps(form);
            }
        }
        // Each Ctrl+K starts after the current selection, so the three hits lie at strictly
        // increasing offsets.
        QVERIFY(hits[0] < hits[1] && hits[1] < hits[2]);
    }

    void structureNodesAreBold() {
        FieldTree tree;
        const auto root = tree.Add(FieldTree::kTop, "Packet");
        tree.Add(root, "MuxCodeTableEntry()");
        tree.Add(root, "PID");
        FieldTreeModel model;
        model.SetTree(tree);
        const QModelIndex top = model.index(0, 0);
        // "()" at the end of a name gives a bold font, and a plain field such as "PID" gives no
        // font role at all.
        QVERIFY(model.index(0, 0, top).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model.index(1, 0, top).data(Qt::FontRole).isValid());
        // parent() of a child returns the same index that index(0, 0) returned for the top node.
        QCOMPARE(model.parent(model.index(1, 0, top)), top);
    }

    void scrollScaleReachesEveryPacketOfHugeFiles() {
        PacketScroll scroll;
        // 2.8 billion packets exceed the int range of a scroll bar, so each step covers 2 packets:
        // Maximum is 1399999999 and maps back to packet 2799999998.
        scroll.SetPacketCount(2'800'000'000LL);
        QVERIFY(scroll.Maximum() <= INT_MAX);
        QCOMPARE(scroll.PacketsPerStep(), 2);
        QCOMPARE(scroll.ToPacket(scroll.Maximum()), 2'799'999'998LL);
        // The last packet, 2799999999, rounds down to the same maximum step (2799999999 / 2 =
        // 1399999999).
        QCOMPARE(scroll.ToScroll(2'799'999'999LL), scroll.Maximum());
        scroll.SetPacketCount(1000);
        // 1000 packets fit, so each packet gets its own step from 0 to 999 and step 500 is packet
        // 500.
        QCOMPARE(scroll.Maximum(), 999);
        QCOMPARE(scroll.ToPacket(500), 500);
    }
};

// The macro runs the slots in a temporary settings and runtime folder, and uses the offscreen
// platform unless one is set.
TESSALY_QTEST_MAIN(PacketBrowserFormTest)
#include "PacketBrowserFormTest.moc"
