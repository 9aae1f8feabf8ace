// The window over a file that changes while it is open: a capture still being recorded (File >
// Reload, F5), one cut by another program, and a bad sector under the list.
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QtTest>
#include <optional>

#include "browser/HexView.h"
#include "browser/TessalyForm.h"
#include "platform/File.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/Fixtures.h"

namespace {

// The main window with its dialogs answered in place: messages and errors are gathered in
// messages, AskText returns answer and the open-file dialog returns chosen.
class Form : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;
    QStringList messages;
    std::optional<QString> answer;
    QString chosen;

  protected:
    QString ChooseFileToOpen() override { return chosen; }
    void ShowMessage(const QString& text) override { messages << text; }
    void ShowError(const QString& text) override { messages << text; }
    std::optional<QString> AskText(const QString&, const QString&, const QString&) override {
        return answer;
    }
};

const std::string kSample = TESSALY_SOURCE_DIR "/samples/g01_h264_aac_spts.ts";

// Copies packets first to first + count - 1 of the sample, 188 bytes each; SamplePackets(300, 200)
// is bytes 56400 up to 94000.
std::vector<uint8_t> SamplePackets(int first, int count) {
    const std::vector<uint8_t> sample = ReadWholeFile(kSample);
    return {sample.begin() + first * 188, sample.begin() + (first + count) * 188};
}

// Writes at the file's current size, so the bytes land after the last packet, the way a recorder
// adds to a capture.
void Append(const std::string& path, const std::vector<uint8_t>& bytes) {
    File writer;
    QVERIFY(writer.Open(path, File::Mode::ReadWrite));
    QVERIFY(writer.WriteAt(writer.Size(), bytes.data(), bytes.size()));
}

// A fixed size, then queued show and layout events are run before any key is sent.
void Prepare(Form& form) {
    form.resize(1100, 700);
    form.show();
    QCoreApplication::processEvents();
}

// `count` packets taken in turn from the sample.
std::vector<uint8_t> ManyPackets(int count) {
    const std::vector<uint8_t> sample = ReadWholeFile(kSample);
    const int have = static_cast<int>(sample.size() / 188);
    std::vector<uint8_t> out;
    out.reserve(size_t(count) * 188);
    // Wraps round the sample with i % have, so packet have comes out as a copy of packet 0; the
    // file can thus grow past the sample's own length.
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), sample.begin() + (i % have) * 188,
                   sample.begin() + (i % have + 1) * 188);
    return out;
}

// The tree, the hex pane and the status bar show the selected row's packet, or no packet at all.
void ShowsTheSelectedRow(const Form& form) {
    const int row = form.SelectedRow();
    // With no selected row, or a tree showing no packet, the tree must report -1 and the status
    // bar must say why instead.
    if (row < 0 || form.TreeOffset() < 0) {
        QCOMPARE(form.TreeOffset(), int64_t{-1});
        QVERIFY(!form.StatusNoteText().isEmpty());
        return;
    }
    const int64_t offset = form.RowOffset(row);
    QCOMPARE(form.TreeOffset(), offset);
    QCOMPARE(form.HexView()->SelectionStart(), offset);
    // The offset is written as 16 uppercase hex digits: offset 940 must end the status with " at
    // 0x00000000000003AC".
    const QString hex = QStringLiteral("%1").arg(offset, 16, 16, QLatin1Char('0')).toUpper();
    QVERIFY2(form.StatusSelectionText().endsWith(QStringLiteral(" at 0x") + hex),
             qPrintable(form.StatusSelectionText()));
}

// True when each listed row's whole packet lies under size; with size 100 × 188 + 50 = 18850, a
// row at 18800 would end at 18988 and fail.
bool RowsEndBefore(const TTessalyForm& form, int64_t size) {
    for (int i = 0; i < form.RowsCount(); ++i)
        if (form.RowOffset(i) + 188 > size) return false;
    return true;
}

}  // namespace

class FileChangesFormTest : public QObject {
    Q_OBJECT

    TempDir dir_;

  private slots:
    void reloadShowsTheNewPacketsOfAGrowingCapture() {
        const std::string path = dir_.File("recording.ts");
        WriteWholeFile(path, SamplePackets(0, 300));
        Form form;
        Prepare(form);
        QVERIFY(form.LoadFile(QString::fromStdString(path)));
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        // Position, status and tree of row 2 are kept to compare with after the reload.
        const int64_t position = form.CurrentPosition();
        const QString selection = form.StatusSelectionText();
        const QString tree = form.TreeText();

        Append(path, SamplePackets(300, 200));
        // The next refresh tells of the growth; the list keeps its size until the reload.
        QTest::keyClick(form.ListView1, Qt::Key_PageDown);
        // PageDown then Home makes the list refresh; that refresh notices the growth and points to
        // the reload command, while PacketCount stays at 300.
        QTest::keyClick(form.ListView1, Qt::Key_Home);
        QVERIFY2(form.StatusNoteText().contains(QStringLiteral("File > Reload (F5)")),
                 qPrintable(form.StatusNoteText()));
        QCOMPARE(form.PacketCount(), 300);
        // Home then two Downs brings the selection back to row 2, where position, selection and
        // tree were recorded.
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        QTest::keyClick(form.ListView1, Qt::Key_Down);

        // File > Reload is F5 and has a mnemonic of its own.
        QAction* reload = form.ActionByText(QStringLiteral("Reload"));
        QVERIFY(reload != nullptr);
        QCOMPARE(reload->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(reload->text(), QStringLiteral("&Reload"));
        // F5 is sent to the window itself, not to the list.
        QTest::keyClick(&form, Qt::Key_F5);

        QCOMPARE(form.PacketCount(), 500);
        QVERIFY(form.StatusDocumentText().contains(QStringLiteral("500 packets")));
        QCOMPARE(form.StatusNoteText(), QStringLiteral("Reloaded: 500 packets, 200 new"));
        QVERIFY(form.HasDocument());
        // The reload keeps the selected row and what the panes show; only the counts change.
        QCOMPARE(form.CurrentPosition(), position);
        QCOMPARE(form.StatusSelectionText(), selection);
        QCOMPARE(form.TreeText(), tree);
        // The hex view sees the grown file: 500 × 188 = 94000 bytes.
        QCOMPARE(form.HexView()->FileSize(), int64_t{500 * 188});

        // The new packets are there to browse.
        QTest::keyClick(form.ListView1, Qt::Key_End);
        // 0x16E74 is 93812 = 499 × 188, the start of the last appended packet.
        QCOMPARE(form.StatusSelectionText(), QStringLiteral("Packet 499 at 0x0000000000016E74"));
    }

    void aCutFileIsBrowsedUpToItsNewEnd() {
        const std::string path = dir_.File("cut.ts");
        WriteWholeFile(path, SamplePackets(0, 500));
        Form form;
        Prepare(form);
        QVERIFY(form.LoadFile(QString::fromStdString(path)));
        QTest::keyClick(form.ListView1, Qt::Key_End);
        QVERIFY(form.RowsCount() > 5);

        // Another program cuts the file in the middle of a packet.
        const int64_t size = 100 * 188 + 50;
        // Cuts the file under the open window, leaving 100 whole packets and a 50-byte piece of
        // the next.
        const int fd = ::open(path.c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, size), 0);
        ::close(fd);

        // The next key makes the list refresh and notice the shorter file.
        QTest::keyClick(form.ListView1, Qt::Key_PageUp);
        QVERIFY2(form.StatusNoteText().startsWith(QStringLiteral("The file got shorter")),
                 qPrintable(form.StatusNoteText()));
        // The 50-byte tail is no whole packet, so the count is 100, while the hex view keeps every
        // byte of the new size.
        QCOMPARE(form.PacketCount(), 100);
        QVERIFY(form.StatusDocumentText().contains(QStringLiteral("100 packets")));
        QCOMPARE(form.HexView()->FileSize(), size);
        QVERIFY(form.RowsCount() > 0);
        QVERIFY(RowsEndBefore(form, size));
        // No navigation key may bring back a row whose packet lies past the cut.
        for (Qt::Key key : {Qt::Key_End, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Home}) {
            QTest::keyClick(form.ListView1, key);
            QVERIFY(RowsEndBefore(form, size));
        }
        QTest::keyClick(form.ListView1, Qt::Key_End);
        // 0x48B4 is 18612 = 99 × 188, the last whole packet.
        QCOMPARE(form.StatusSelectionText(), QStringLiteral("Packet 99 at 0x00000000000048B4"));
    }

    // Growing without a reload, then cut under the selection: the panes never show another
    // packet than the selected row's.
    void thePanesFollowTheSelectedRowWhateverTheFileDoes() {
        const std::string path = dir_.File("changing.ts");
        // All 9000 packets are made up front so each write appends the packets that follow those
        // already on disk.
        const std::vector<uint8_t> all = ManyPackets(9000);
        WriteWholeFile(path, {all.begin(), all.begin() + 5000 * 188});
        Form form;
        Prepare(form);
        QVERIFY(form.LoadFile(QString::fromStdString(path)));
        Append(path, {all.begin() + 5000 * 188, all.begin() + 8000 * 188});
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(form.PacketCount(), 8000);
        // Grows to 9000 packets without a reload, so the list still counts 8000.
        Append(path, {all.begin() + 8000 * 188, all.end()});
        QTest::keyClick(form.ListView1, Qt::Key_End);
        ShowsTheSelectedRow(form);
        // End goes to the last loaded packet, 7,999 at 0x16F244 = 7999 × 188, not to any of the
        // 1000 packets added since; the number carries a thousands separator.
        QCOMPARE(form.StatusSelectionText(), QStringLiteral("Packet 7,999 at 0x000000000016F244"));

        // Cut to 3000 packets while the list shows packet 4000.
        QTest::keyClick(&form, Qt::Key_F5);
        // F5 first reloads to 9000 packets; Home and JumpToPacket then select packet 4000, at byte
        // 752000.
        QTest::keyClick(form.ListView1, Qt::Key_Home);
        form.JumpToPacket(QString::fromStdString(path), 4000 * 188);
        ShowsTheSelectedRow(form);
        const int fd = ::open(path.c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        // Cut to 3000 packets, the selected packet 4000 is gone; after each key the panes must
        // show the selected row's packet or none with a note.
        QCOMPARE(::ftruncate(fd, 3000 * 188), 0);
        ::close(fd);
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_End}) {
            QTest::keyClick(form.ListView1, key);
            ShowsTheSelectedRow(form);
        }
    }

    void aBadSectorLeavesOutItsPacketAndSaysSo() {
        const std::string path = dir_.File("damaged.ts");
        WriteWholeFile(path, SamplePackets(0, 300));
        Form form;
        Prepare(form);
        QVERIFY(form.LoadFile(QString::fromStdString(path)));
        // Reads reaching byte 960 fail from now on; the note names 0x3AC = 940 = 5 × 188, the
        // start of the packet that holds it.
        File::InjectReadFailure(5 * 188 + 20);
        QTest::keyClick(form.ListView1, Qt::Key_PageDown);
        QTest::keyClick(form.ListView1, Qt::Key_Home);
        const QString note = form.StatusNoteText();
        QCOMPARE(note, QStringLiteral("Cannot read the file at 0x00000000000003AC: Input/output "
                                      "error; the packets there are left out"));
        // Row 5 holds packet 6: the unreadable packet 5 has no row.
        QCOMPARE(form.RowOffset(4), int64_t{4 * 188});
        QCOMPARE(form.RowOffset(5), int64_t{6 * 188});
        // Go To the bad packet: the list starts after it; no message box comes.
        form.answer = QStringLiteral("5");
        // answer is what AskText returns, the packet number typed into Go To.
        form.ActionByText(QStringLiteral("Go To..."))->trigger();
        // Asking for packet 5 lands on packet 6, the first readable one, keeping the note and
        // showing no message box.
        QCOMPARE(form.RowOffset(0), int64_t{6 * 188});
        QCOMPARE(form.StatusNoteText(), note);
        QVERIFY(!form.TreeText().isEmpty());
        // -1 turns the injected failure off.
        File::InjectReadFailure(-1);
        QVERIFY(form.messages.isEmpty());

        // A file whose start cannot be read is no "not valid" stream: the reason is given.
        File::InjectReadFailure(10);
        // With reads failing from byte 10, opening through Open1Click, which takes its path from
        // chosen, cannot read the file's start.
        form.chosen = QString::fromStdString(path);
        form.Open1Click();
        File::InjectReadFailure(-1);
        QCOMPARE(
            form.messages,
            QStringList{QStringLiteral("Cannot read %1: Input/output error").arg(form.chosen)});
        QVERIFY(form.HasDocument());  // the capture open before stays
        form.messages.clear();
        // With the failure cleared, the same file opens without any message.
        form.Open1Click();
        QVERIFY(form.messages.isEmpty());
        // Healed: the packet is back.
        QTest::keyClick(form.ListView1, Qt::Key_Up);
        // Up then Home refresh the list from the now readable file, so the status note empties
        // too.
        QTest::keyClick(form.ListView1, Qt::Key_Home);
        QCOMPARE(form.RowOffset(5), int64_t{5 * 188});
        QVERIFY(form.StatusNoteText().isEmpty());
    }
};

TESSALY_QTEST_MAIN(FileChangesFormTest)
#include "FileChangesFormTest.moc"
