// What an engineer expects of the browser: the status bar, Go To, searches that Esc stops, an
// empty list where the file holds no packet, selection and tree in step, Home and End, menus
// worked by keyboard, and the command line printing exactly the window's rows and trees.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>
#include <optional>

#include "browser/HexView.h"
#include "browser/StatusTexts.h"
#include "browser/TessalyForm.h"
#include "platform/File.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/Fixtures.h"

namespace {

// Overrides the message and prompt hooks, so messages are collected instead of shown and any
// prompt returns answer, which is nullopt until a test sets it.
class Form : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;
    QStringList messages;
    std::optional<QString> answer;

  protected:
    void ShowMessage(const QString& text) override { messages << text; }
    std::optional<QString> AskText(const QString&, const QString&, const QString&) override {
        return answer;
    }
};

const QString kSample = QStringLiteral(TESSALY_SOURCE_DIR "/samples/g01_h264_aac_spts.ts");

// The text the list model displays for that cell.
QString Cell(const TTessalyForm& form, int row, int column) {
    return form.ListView1->model()->index(row, column).data().toString();
}
int Selected(const TTessalyForm& form) {
    // A current index with no row gives -1, which TreeShowsSelectedRow treats as a mismatch.
    return form.ListView1->currentIndex().row();
}

// The tree shows the packet of the selected row: same PID and continuity counter.
bool TreeShowsSelectedRow(const TTessalyForm& form) {
    const int row = Selected(form);
    const QString tree = form.TreeText();
    // Matches the tree's PID and continuity_counter lines against columns 1 and 8 of the selected
    // row, and the status selection text against column 0.
    return row >= 0 &&
           tree.contains(QStringLiteral("PID                                  : %1 (13 bits)")
                             .arg(Cell(form, row, 1))) &&
           tree.contains(QStringLiteral("continuity_counter                   : %1 (4 bits)")
                             .arg(Cell(form, row, 8))) &&
           form.StatusSelectionText().endsWith(Cell(form, row, 0));
}

// 300 real packets, a hole of zeros up to 8 GB, 300 more packets: a sparse file.
constexpr int64_t kHoleEnd = (int64_t{8} << 30) / 188 * 188;
// Copies the sample's first 300 packets to offset 0 and again to kHoleEnd; on any open or write
// failure it returns an empty path, which the tests that need it skip on.
std::string MakeSparseCapture(const TempDir& dir) {
    const std::vector<uint8_t> sample = ReadWholeFile(kSample.toStdString());
    // The sample must hold at least 300 * 188 bytes.
    const std::vector<uint8_t> head(sample.begin(), sample.begin() + 300 * 188);
    const std::string path = dir.File("sparse.ts");
    File out;
    if (!out.Open(path, File::Mode::Truncate) || !out.WriteAt(0, head.data(), head.size()) ||
        !out.WriteAt(kHoleEnd, head.data(), head.size()))
        return {};
    return path;
}

void Prepare(Form& form, int width = 1100, int height = 700) {
    form.resize(width, height);
    form.show();
    // Lets the show and the resize take effect before a test counts rows.
    QCoreApplication::processEvents();
}

// Runs tessaly-cli and gives its standard output.
QString Cli(const QStringList& arguments) {
    QProcess cli;
    cli.start(QString::fromStdString(BinDir() + "/tessaly-cli"), arguments);
    // On timeout the result is a message, so any comparison with it fails instead of passing on
    // empty output.
    if (!cli.waitForFinished(30000)) return QStringLiteral("(tessaly-cli did not finish)");
    return QString::fromUtf8(cli.readAllStandardOutput());
}

}  // namespace

class BrowsingBasicsTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    // Shared by the slots; empty when the sparse file could not be written.
    std::string sparse_;

  private slots:
    // Qt runs initTestCase once, before every other slot.
    void initTestCase() { sparse_ = MakeSparseCapture(dir_); }

    void statusBarTellsTheFileAndTheSelection() {
        const std::string m2ts = FixturePath("generated/g03_h264_ac3_m2ts.m2ts");
        // FixturePath gives an empty string when the fixture is absent.
        if (m2ts.empty()) QSKIP("fixture not found: generated/g03_h264_ac3_m2ts.m2ts");
        Form form;
        Prepare(form);
        QVERIFY(form.LoadFile(QString::fromStdString(m2ts)));
        // The 4 bytes before the first sync byte are the first packet's arrival stamp, and each
        // packet is addressed at its stamp.
        QCOMPARE(form.StatusDocumentText(),
                 QStringLiteral("192-byte packets (4-byte arrival stamp first)   5,568 packets   "
                                "1,069,056 bytes"));
        QCOMPARE(form.StatusSelectionText(), QStringLiteral("Packet 0 at 0x0000000000000000"));
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        // 0xC0 is 192, so packet 1 is addressed at its 4-byte stamp rather than at its sync byte.
        QCOMPARE(form.StatusSelectionText(), QStringLiteral("Packet 1 at 0x00000000000000C0"));
        // The hex pane highlights the same 192 bytes: the stamp and the transport packet.
        QCOMPARE(form.HexView()->SelectionStart(), int64_t{0xC0});
        QCOMPARE(form.HexView()->SelectionLength(), int64_t{192});
        // The 4 bytes before each packet: copy permission and arrival time.
        QVERIFY(form.TreeText().contains(QStringLiteral("\r\nTP_extra_header\r\n")));
        QVERIFY(form.TreeText().contains(QStringLiteral("arrival_time_stamp")));
        // Closing the file empties both status texts.
        form.ActionByText(QStringLiteral("Close"))->trigger();
        QVERIFY(form.StatusDocumentText().isEmpty());
        QVERIFY(form.StatusSelectionText().isEmpty());
    }

    // The layouts as the status bar words them: junk, the 192-byte stamp, a partial last packet.
    void documentStatusOfEachLayout() {
        // Each case gives the packet length, junk, packet count and file size, and the expected
        // text. For example, 5 junk + 10 * 188 = 1885 leaves 100 bytes over from 1985. For 192,
        // the first 4 junk bytes are the first stamp and go unmentioned, so 10 junk bytes show as
        // "Junk 6 bytes".
        const struct {
            int32_t length, junk;
            int64_t packets, size;
            const char* text;
        } cases[] = {
            {188, 0, 10, 1880, "188-byte packets   Junk 0 bytes   10 packets   1,880 bytes"},
            {188, 5, 10, 1885 + 100,
             "188-byte packets   Junk 5 bytes   10 packets   1,985 bytes   100 bytes left over at "
             "the end"},
            {192, 4, 10, 1920,
             "192-byte packets (4-byte arrival stamp first)   10 packets   1,920 bytes"},
            {192, 10, 10, 1926,
             "192-byte packets (4-byte arrival stamp first)   Junk 6 bytes   10 packets   1,926 "
             "bytes"},
            {204, 0, 2, 408 + 20,
             "204-byte packets   Junk 0 bytes   2 packets   428 bytes   20 bytes left over at the "
             "end"},
        };
        for (const auto& c : cases)
            QCOMPARE(DocumentStatusText(c.length, c.junk, c.packets, c.size),
                     QString::fromUtf8(c.text));
        // The offset passed is the sync byte, 2 * 192 + 4; the address shown is the stamp, 0x180 =
        // 384.
        QCOMPARE(SelectionStatusText(2, 2 * 192 + 4, 192),
                 QStringLiteral("Packet 2 at 0x0000000000000180"));
        // With 188-byte packets the address is the offset itself: 376 = 0x178.
        QCOMPARE(SelectionStatusText(2, 376, 188),
                 QStringLiteral("Packet 2 at 0x0000000000000178"));
    }

    void emptyListWhereTheFileHoldsNoPacket() {
        if (sparse_.empty()) QSKIP("cannot write a sparse file");
        Form form;
        Prepare(form);
        QVERIFY(form.LoadFile(QString::fromStdString(sparse_)));
        // The rows of the packets before the hole.
        QVERIFY(form.RowsCount() > 5);
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        // Deep in the hole: no rows from elsewhere, no tree, and no packet near.
        form.ScrollBar1->setValue(static_cast<int>(kHoleEnd / 188 / 2));
        QCOMPARE(form.RowsCount(), 0);
        QCOMPARE(form.ListView1->model()->rowCount(), 0);
        QVERIFY(form.TreeText().isEmpty());
        QVERIFY2(form.StatusNoteText().endsWith(QStringLiteral("nor in the 16 MiB after it")),
                 qPrintable(form.StatusNoteText()));
        // Just before the packets after the hole: where the next one is.
        const int64_t next = kHoleEnd / 188;
        // 1000 packets, 188000 bytes, before the second copy: close enough that the note names the
        // next packet, with its number grouped in English style.
        form.ScrollBar1->setValue(static_cast<int>(next - 1000));
        QCOMPARE(form.RowsCount(), 0);
        QCOMPARE(form.StatusNoteText(),
                 QString::asprintf("No packet at 0x%016llX; the next one is packet %s at 0x%016llX",
                                   static_cast<long long>((next - 1000) * 188),
                                   qPrintable(QLocale(QLocale::English).toString(next)),
                                   static_cast<long long>(kHoleEnd)));
        form.ScrollBar1->setValue(static_cast<int>(next));
        QVERIFY(form.RowsCount() > 5);
        QCOMPARE(form.RowOffset(0), kHoleEnd);
        QVERIFY(form.StatusNoteText().isEmpty());
        QCOMPARE(Selected(form), 0);
        QVERIFY(TreeShowsSelectedRow(form));
        // From an empty list the keys still move.
        form.ScrollBar1->setValue(static_cast<int>(next / 2));
        QCOMPARE(form.RowsCount(), 0);
        QTest::keyClick(form.ListView1, Qt::Key_End);
        QCOMPARE(form.RowOffset(Selected(form)), kHoleEnd + 299 * 188);
        QVERIFY(TreeShowsSelectedRow(form));
    }

    void escEndsALongSearch() {
        if (sparse_.empty()) QSKIP("cannot write a sparse file");
        Form form;
        Prepare(form);
        // The window has to be active for the key clicks below to reach the list.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.LoadFile(QString::fromStdString(sparse_)));
        const int64_t before = form.RowOffset(0);
        form.answer = QStringLiteral("0x1234");  // on no packet: the search crosses the hole
        form.ActionByText(QStringLiteral("Find PID"))->trigger();
        // The search runs without blocking, so it is still running right after trigger() returns.
        QVERIFY(form.SearchRunning());
        QVERIFY(form.StatusNoteText().startsWith(QStringLiteral("Searching: ")));
        // The window answers meanwhile.
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        QCOMPARE(Selected(form), 1);
        QTest::keyClick(form.ListView1, Qt::Key_Escape);
        // Allows up to 10 s for the cancel to take effect.
        QTRY_VERIFY_WITH_TIMEOUT(!form.SearchRunning(), 10000);
        // Delivers the pending update before the status note is read.
        QCoreApplication::processEvents();
        QCOMPARE(form.StatusNoteText(), QStringLiteral("Search cancelled"));
        QVERIFY(form.messages.isEmpty());  // not "Not found"
        // A cancelled search leaves the list where it was.
        QCOMPARE(form.RowOffset(0), before);
    }

    void selectionAndTreeStayInStep() {
        Form form;
        Prepare(form);
        QVERIFY(form.LoadFile(kSample));
        // Five Down presses select row 5.
        for (int i = 0; i < 5; ++i) QTest::keyClick(form.ListView1, Qt::Key_Down);
        QVERIFY(TreeShowsSelectedRow(form));
        // A click in the scroll bar's trough pages the rows under the selection.
        form.ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // The page step moves the first row, but the selection stays at row 5 of the view.
        QVERIFY(form.RowOffset(0) > 0);
        QCOMPARE(Selected(form), 5);
        QVERIFY(TreeShowsSelectedRow(form));
        // Jumps to packet 1500 through the scroll bar.
        form.ScrollBar1->setValue(1500);
        QVERIFY(TreeShowsSelectedRow(form));

        // Home and End select the first and the last packet and keep the columns in place.
        QTest::keyClick(form.ListView1, Qt::Key_End);
        // The last packet of this 188-byte sample sits at (PacketCount - 1) * 188.
        QCOMPARE(form.RowOffset(Selected(form)), (form.PacketCount() - 1) * 188);
        QCOMPARE(form.ListView1->horizontalScrollBar()->value(), 0);
        QCOMPARE(form.ListView1->currentIndex().column(), 0);
        QVERIFY(TreeShowsSelectedRow(form));
        QTest::keyClick(form.ListView1, Qt::Key_Home);
        QCOMPARE(Selected(form), 0);
        QCOMPARE(form.RowOffset(0), 0);
        QCOMPARE(form.ListView1->horizontalScrollBar()->value(), 0);
        QVERIFY(TreeShowsSelectedRow(form));
    }

    void goToPacketOrOffset() {
        Form form;
        Prepare(form);
        QVERIFY(form.LoadFile(kSample));
        QAction* goTo = form.ActionByText(QStringLiteral("Go To..."));
        QVERIFY(goTo != nullptr);
        // A decimal answer is a packet number: 1500 puts the first row at 282000.
        form.answer = QStringLiteral("1500");
        goTo->trigger();
        QCOMPARE(form.RowOffset(0), 1500 * 188);
        QCOMPARE(Selected(form), 0);
        QVERIFY(TreeShowsSelectedRow(form));
        form.answer = QStringLiteral("0x46501");  // inside a packet: the next one
        goTo->trigger();
        // 0x46501 = 288001 lies 173 bytes into packet 1531, so the list starts at packet 1532,
        // offset 288016.
        QCOMPARE(form.RowOffset(0), (0x46501 / 188 + 1) * 188);
        // Each bad input gives exactly one message, starting with the words for a packet number
        // too large, an offset too large, or text that is neither.
        for (const auto& [input, start] :
             std::vector<std::pair<QString, QString>>{{"99999999", "Packet 99999999 is beyond"},
                                                      {"0xFFFFFFFF", "0xFFFFFFFF lies beyond"},
                                                      {"twelve", "twelve is neither"}}) {
            form.messages.clear();
            form.answer = input;
            goTo->trigger();
            QCOMPARE(form.messages.size(), 1);
            QVERIFY2(form.messages[0].startsWith(start), qPrintable(form.messages[0]));
        }
    }

    // Every top menu and menu item needs an '&' mnemonic. Letters must be unique among the top
    // menus and within each menu, and each non-empty shortcut must be unique across all menus.
    void everyCommandIsReachableFromTheKeyboard() {
        Form form;
        Prepare(form);
        QSet<QChar> menus;
        QSet<QKeySequence> shortcuts;
        for (QAction* top : form.menuBar()->actions()) {
            // The mnemonic letter is the character after the first '&'.
            const qsizetype at = top->text().indexOf(QLatin1Char('&'));
            QVERIFY2(at >= 0, qPrintable(top->text()));
            QVERIFY2(!menus.contains(top->text()[at + 1].toLower()), qPrintable(top->text()));
            menus.insert(top->text()[at + 1].toLower());
            QSet<QChar> items;
            for (QAction* action : top->menu()->actions()) {
                if (action->isSeparator()) continue;
                const qsizetype mark = action->text().indexOf(QLatin1Char('&'));
                QVERIFY2(mark >= 0, qPrintable(action->text()));
                const QChar letter = action->text()[mark + 1].toLower();
                QVERIFY2(!items.contains(letter), qPrintable(action->text()));
                items.insert(letter);
                if (action->shortcut().isEmpty()) continue;
                QVERIFY2(!shortcuts.contains(action->shortcut()), qPrintable(action->text()));
                shortcuts.insert(action->shortcut());
            }
        }
        // The popup menus of the list and the tree too.
        for (const QMenu* menu : form.findChildren<QMenu*>()) {
            for (const QAction* action : menu->actions())
                QVERIFY2(action->isSeparator() || action->text().contains(QLatin1Char('&')),
                         qPrintable(action->text()));
        }
        QCOMPARE(form.ActionByText(QStringLiteral("Go To..."))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_J));
        // The Open filter must list each of these extensions and the catch-all.
        for (const char* pattern : {"*.ts", "*.m2ts", "*.mts", "*.trp", "*.tp", "*.mpg", "(*)"})
            QVERIFY2(TTessalyForm::OpenFilter().contains(QLatin1String(pattern)), pattern);

        // Close starts the next file at the top.
        QVERIFY(form.LoadFile(kSample));
        form.ScrollBar1->setValue(1000);
        form.ActionByText(QStringLiteral("Close"))->trigger();
        // After Close, both the scroll bar's value and its maximum return to 0.
        QCOMPARE(form.ScrollBar1->value(), 0);
        QCOMPARE(form.ScrollBar1->maximum(), 0);
    }

    // tessaly-cli packets and tree print exactly what the window lists and shows.
    void commandLinePrintsTheWindowsRowsAndTrees() {
        for (const char* fixture :
             {"external/tsduck-test/input/test-018.ts", "generated/g03_h264_ac3_m2ts.m2ts",
              "external/androidx-media/sample_ait.ts",
              "external/tsduck-test/derived/test-071/test-071.2.ts"}) {
            const std::string path = FixturePath(fixture);
            // Fixtures that are absent are skipped.
            if (path.empty()) continue;
            Form form;
            Prepare(form);
            QVERIFY(form.LoadFile(QString::fromStdString(path)));
            // test-018 starts with a PMT packet before its first PAT: a PMT all the same.
            if (QByteArray(fixture).contains("test-018"))
                QCOMPARE(Cell(form, 0, 9), QStringLiteral("PMT"));
            for (const int64_t packet : {int64_t{0}, int64_t{37}, int64_t{90}}) {
                // Skips any of packets 0, 37 and 90 that lie past the end of the file.
                if (packet >= form.PacketCount()) continue;
                // Visit elsewhere first: what was shown before must not matter.
                form.answer = QString::number(form.PacketCount() - 1);
                form.ActionByText(QStringLiteral("Go To..."))->trigger();
                form.answer = QString::number(packet);
                form.ActionByText(QStringLiteral("Go To..."))->trigger();
                // Asks the CLI for as many rows from that packet as the window shows; the window's
                // CRLF line ends are turned into LF before comparing.
                const QString rows =
                    Cli({QStringLiteral("packets"), QString::fromStdString(path),
                         QStringLiteral("--from"), QString::number(packet),
                         QStringLiteral("--count"), QString::number(form.RowsCount())});
                QCOMPARE(rows,
                         form.ListText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
                // Compares the flat tree the CLI prints at each of three successive selected rows
                // with the window's tree, moving down one row each time.
                for (int down = 0; down < 3; ++down) {
                    const int row = Selected(form);
                    const QString offset = QString::number(form.RowOffset(row));
                    const QString tree =
                        Cli({QStringLiteral("tree"), QString::fromStdString(path),
                             QStringLiteral("--offset"), offset, QStringLiteral("--flat")});
                    QCOMPARE(tree,
                             form.TreeText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
                    QTest::keyClick(form.ListView1, Qt::Key_Down);
                }
            }
        }
    }
};

TESSALY_QTEST_MAIN(BrowsingBasicsTest)
#include "BrowsingBasicsTest.moc"
