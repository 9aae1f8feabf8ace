/*
 * Tests the hex pane and the hex edit dialog, alone and inside the main window. The hex view is
 * bound to a plain text edit and a scroll bar; the first test checks the lines it writes, the
 * highlight of a selected range, its keys and the bar's positions on a patterned file. In the
 * window, the tree and the hex view select each other's fields through SelectNode and ByteClicked.
 * The edit dialog is run directly or through HexForm's edit callback, with Dialog answering its
 * questions; the tests check what typed text becomes, the change marks, saving, a failed save and
 * a read-only file.
 */
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTreeView>
#include <QtTest>

#include "browser/FieldTreeModel.h"
#include "browser/HexEditForm.h"
#include "browser/HexView.h"
#include "browser/TessalyForm.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i holds i × 7 mod 256, so any offset's value can be recomputed: offset 0x30 holds 0x50.
Bytes Pattern(int size) {
    Bytes b(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    return b;
}

// A PAT packet, a packet of PID 0x0101 with a PCR in its adaptation field, a PAT again, then
// null packets.
Bytes PCRStream() {
    Bytes pat = MakePacket(PacketFields{0,
                                        true,
                                        0,
                                        {0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00,
                                         0x01, 0xE1, 0x00, 0x12, 0x34, 0x56, 0x78}});
    Bytes pcr = MakePacket(PacketFields{0x101, false, 0, {}});
    pcr[3] = 0x20;
    pcr[4] = 183;
    pcr[5] = 0x10;
    // Bytes 6 to 11 get 0x11 × i, from 0x66 to 0xBB, so each of them differs; the rest of the
    // packet is filled with 0xFF.
    for (int i = 6; i < 12; ++i) pcr[static_cast<size_t>(i)] = static_cast<uint8_t>(0x11 * i);
    for (size_t i = 12; i < 188; ++i) pcr[i] = 0xFF;
    Bytes out = pat;
    out.insert(out.end(), pcr.begin(), pcr.end());
    out.insert(out.end(), pat.begin(), pat.end());
    for (int i = 0; i < 10; ++i) {
        const Bytes null = MakePacket(PacketFields{0x1FFF, false, 0, {}});
        out.insert(out.end(), null.begin(), null.end());
    }
    return out;
}

// The window with its dialogs answered: messages collected, the hex edit run by `edit`.
class HexForm : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;
    QStringList messages;
    // When unset, RunHexEdit returns false without showing anything.
    std::function<bool(File&, int64_t, int64_t)> edit;

  protected:
    void ShowMessage(const QString& text) override { messages << text; }
    bool RunHexEdit(File& stream, int64_t offset, int64_t size) override {
        return edit ? edit(stream, offset, size) : false;
    }
};

// The edit dialog with its messages and Confirm questions gathered in one list; Confirm returns
// answer, true unless a test changes it.
class Dialog : public THexEditForm {
  public:
    QStringList messages;
    bool answer = true;

  protected:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString& text) override {
        messages << text;
        return answer;
    }
};

// Selects the first tree node whose text starts with `label`.
bool SelectNode(TTessalyForm& form, const QString& label) {
    auto* model = static_cast<FieldTreeModel*>(form.TreeView1->model());
    const FieldTree& tree = model->Tree();
    // Nodes are numbered from 1 to Count() inclusive; the label must be followed by a space, so a
    // longer name that merely starts with it does not match.
    for (FieldTree::Node n = 1; n <= tree.Count(); ++n) {
        if (QString::fromStdString(tree.Text(n)).startsWith(label + QLatin1Char(' '))) {
            form.TreeView1->setCurrentIndex(model->IndexOf(n));
            return true;
        }
    }
    return false;
}

QString CurrentNodeText(const TTessalyForm& form) {
    return form.TreeView1->currentIndex().data().toString();
}

}  // namespace

class HexViewTest : public QObject {
    Q_OBJECT

  private slots:
    void linesHighlightsKeysAndScrollBar() {
        TempDir dir;
        const Bytes bytes = Pattern(0x3000);
        WriteWholeFile(dir.File("a.bin"), bytes);
        QPlainTextEdit edit;
        QScrollBar bar;
        // The edit is small, so Lines() follows from the widget's height and the checks below use
        // it rather than a fixed count.
        edit.resize(700, 16 * 9 + 4);
        edit.show();
        THexView view;
        QCOMPARE(view.Init(&edit, &bar), S_OK);
        QCOMPARE(view.OpenFile(QString::fromStdString(dir.File("a.bin"))), S_OK);
        const int lines = view.Lines();
        QVERIFY(lines >= 1);

        // Refreshing at 0x1234 starts the first line at 0x1230, the line start below it; its first
        // pair is that byte's value, 0x50.
        view.RefreshFileData(0x1234);
        const QTextBlock first = edit.document()->firstBlock();
        QVERIFY(first.text().startsWith(QStringLiteral("0x0000000000001230   ")));
        QCOMPARE(first.text().mid(THexView::kPairsColumn, 3),
                 QStringLiteral("%1 ").arg(0x30 * 7 & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
        QCOMPARE(edit.document()->blockCount(), lines);
        // The bar scales the offset to 100000 for the whole file: 100000 × 0x1234 / 0x3000 =
        // 37923.
        QCOMPARE(bar.value(), static_cast<int>(100000LL * 0x1234 / 0x3000));

        // The packet from 0x1234: from the fifth pair of the first line, over every line shown.
        view.SetSelection(0x1234, 188);
        const auto selections = edit.extraSelections();
        // Byte 0x1234 is the fifth of its line, so 188 bytes reach over (4 + 188 + 15) / 16 = 12
        // lines; each line shown gets two selections, one over the pairs and one over the
        // characters.
        QCOMPARE(selections.size(), 2 * std::min(lines, (4 + 188 + 15) / 16));
        QCOMPARE(selections[0].cursor.selectionStart(), THexView::kPairsColumn + 3 * 4);
        // The first line holds 12 of the packet's bytes: 3 × 12 - 1 = 35 characters, as the space
        // after the last pair is left out.
        QCOMPARE(selections[0].cursor.selectedText().size(), 3 * 12 - 1);
        QCOMPARE(selections[1].cursor.selectionStart(), THexView::kCharsColumn + 4);
        QCOMPARE(selections[0].format.background().color(), QColor(0xFF, 0xFF, 0xA0));
        QCOMPARE(selections[0].format.foreground().color(), QColor(0x00, 0x00, 0xFF));
        if (lines > 1) {
            const QTextBlock second = edit.document()->findBlockByNumber(1);
            QCOMPARE(selections[2].cursor.selectionStart(),
                     second.position() + THexView::kPairsColumn);
            QCOMPARE(selections[2].cursor.selectedText().size(), 3 * 16 - 1);
        }

        // End shows the line of the last byte; Down there changes nothing.
        QTest::keyClick(&edit, Qt::Key_End);
        // The last byte, 0x2FFF, is the refresh offset, while the one line shown starts at 0x2FF0.
        QCOMPARE(view.LastRefreshOffset(), 0x2FFF);
        QVERIFY(
            edit.document()->firstBlock().text().startsWith(QStringLiteral("0x0000000000002FF0")));
        QCOMPARE(edit.document()->blockCount(), 1);
        QTest::keyClick(&edit, Qt::Key_Down);
        QCOMPARE(view.LastRefreshOffset(), 0x2FFF);
        QTest::keyClick(&edit, Qt::Key_Home);
        QCOMPARE(view.LastRefreshOffset(), 0);
        QTest::keyClick(&edit, Qt::Key_Up);
        QCOMPARE(view.LastRefreshOffset(), 0);
        QTest::keyClick(&edit, Qt::Key_PageDown);
        // PageDown from 0 moves one screenful of lines, 16 bytes each.
        QCOMPARE(view.LastRefreshOffset(), 16 * lines);
        // Shift with a key is left to the control.
        QTest::keyClick(&edit, Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(view.LastRefreshOffset(), 16 * lines);

        // The bar: a line step moves one line, dragging locates in the whole file.
        bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(view.LastRefreshOffset(), 16 * lines + 16);
        bar.setSliderPosition(50000);
        bar.triggerAction(QAbstractSlider::SliderMove);
        // Dragging to 50000 of 100000 locates half the file, 0x1800.
        QCOMPARE(view.LastRefreshOffset(), 0x1800);
        bar.triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(view.LastRefreshOffset(), 0);

        // A click on a byte's pair or character names its offset.
        QCOMPARE(view.OffsetAt(0, THexView::kPairsColumn + 3 * 5 + 1), 5);
        // Pairs take three columns, so kPairsColumn + 16 lies in the sixth pair, byte 5;
        // characters take one, so kCharsColumn + 15 is byte 15; column 3 is inside the address
        // text and gives -1.
        QCOMPARE(view.OffsetAt(0, THexView::kCharsColumn + 15), 15);
        QCOMPARE(view.OffsetAt(0, 3), -1);
    }

    void treeAndHexViewFollowEachOther() {
        TempDir dir;
        WriteWholeFile(dir.File("pcr.ts"), PCRStream());
        HexForm form;
        form.resize(1100, 700);
        form.show();
        QVERIFY(form.LoadFile(QString::fromStdString(dir.File("pcr.ts"))));
        THexView* view = form.HexView();
        QVERIFY(view != nullptr);
        // The first packet is highlighted as soon as the file opens; the packet node adds nothing.
        QCOMPARE(view->FieldLength(), 0);

        form.ListView1->setFocus();
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        QVERIFY(SelectNode(form, QStringLiteral("PID")));
        // The second packet starts at 188; its PID field begins at its byte 1 and spans 2 bytes.
        QCOMPARE(view->FieldStartOffset(), 188 + 1);
        QCOMPARE(view->FieldLength(), 2);

        // A byte of the PCR selects the PCR's field.
        emit view->ByteClicked(188 + 8);
        QVERIFY(CurrentNodeText(form).startsWith(QStringLiteral("program_clock_reference_base")));
        // Byte 188 + 8 lies inside the PCR base, which starts at 188 + 6 and is 5 bytes long, so
        // the click selects that node.
        QCOMPARE(view->FieldStartOffset(), 188 + 6);
        QCOMPARE(view->FieldLength(), 5);

        // The program_number of the PAT entry.
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        QVERIFY(SelectNode(form, QStringLiteral("program_number")));
        // In the third packet, the PAT again, program_number sits at byte 13.
        QCOMPARE(view->FieldStartOffset(), 2 * 188 + 13);
        QCOMPARE(view->FieldLength(), 2);
    }

    void pmtFieldOfTheFixture() {
        TESSALY_FIXTURE(path, "external/tsduck-test/derived/test-020/test-020.ts");
        HexForm form;
        form.resize(1100, 700);
        form.show();
        QVERIFY(form.LoadFile(QString::fromStdString(path)));
        form.ListView1->setFocus();
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        QVERIFY(SelectNode(form, QStringLiteral("program_number")));
        const Bytes packet = ReadWholeFile(path);
        // Byte 4 of the second packet is read as the count of bytes to skip, and the section
        // starts after it at 188 + 5 + that count; program_number is expected three bytes into the
        // section.
        const int64_t section = 188 + 5 + packet[188 + 4];
        QCOMPARE(form.HexView()->FieldStartOffset(), section + 3);
        QCOMPARE(form.HexView()->FieldLength(), 2);
    }

    void editRulesAndMarks() {
        TempDir dir;
        const Bytes bytes = Pattern(400);
        WriteWholeFile(dir.File("e.bin"), bytes);
        File file;
        QVERIFY(file.Open(dir.File("e.bin"), File::Mode::ReadWrite));
        Dialog d;
        d.FileStream = &file;
        d.Offset = 188;
        d.Size = 188;
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("Hex Edit"));
        // 188 starts at 0xB0 + 12: the first row begins with 12 empty cells.
        QCOMPARE(d.StringGrid1->rowCount(), (188 + 12 + 15) / 16);
        // (188 + 12 + 15) / 16 = 13 rows; with column 0 holding the address, the empty cells fill
        // columns 1 to 12 and byte 188 is in column 13.
        QVERIFY(!d.IsByteCell(12, 1));
        QVERIFY(d.IsByteCell(13, 1));
        QCOMPARE(d.CellText(13, 1),
                 QStringLiteral("%1").arg(188 * 7 & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
        QCOMPARE(d.StringGrid1->item(0, 0)->text(), QStringLiteral("0x00000000000000B0"));

        struct Case {
            const char* typed;
            const char* cell;
        } cases[] = {{"GG", "00"}, {"g5", "00"}, {"5G", "50"}, {"a", "A0"},
                     {"", "00"},   {"  ", "00"}, {"fe", "FE"}};
        // Each typed text is checked in the cell of byte 189: a digit before a non-hex character
        // keeps its place ("5G" gives 50), one digit is the high nibble ("a" gives A0), lower case
        // shows as upper case, and text with no leading hex digit, empty or blank, gives 00.
        for (const Case& c : cases) {
            d.StringGrid1SetEditText(14, 1, QString::fromLatin1(c.typed));
            QCOMPARE(d.CellText(14, 1), QString::fromLatin1(c.cell));
        }
        // The last case, FE, differs from the file's byte, so the cell is marked and its item,
        // item(0, 14), is painted red.
        QVERIFY(d.IsChanged(14, 1));
        QCOMPARE(d.StringGrid1->item(0, 14)->background().color(), QColor(0xFF, 0x00, 0x00));
        // Back to the original value: the mark goes, and there is nothing to save.
        d.StringGrid1SetEditText(14, 1,
                                 QStringLiteral("%1").arg(189 * 7 & 0xFF, 2, 16, QLatin1Char('0')));
        // Typing back 189 × 7 mod 256 = 0x2B, in lower case, clears the mark and leaves no change.
        QVERIFY(!d.IsChanged(14, 1));
        QCOMPARE(d.ChangedCount(), 0);
        // With nothing changed, OK only reports it, and the file stays byte for byte as written.
        d.bbtnOKClick();
        QCOMPARE(d.messages, QStringList{QStringLiteral("No changes to be saved.")});
        QCOMPARE(ReadWholeFile(dir.File("e.bin")), bytes);
    }

    void aFailedWriteLeavesTheFileAsItWas() {
        TempDir dir;
        const Bytes bytes = Pattern(400);
        WriteWholeFile(dir.File("f.bin"), bytes);
        File file;
        QVERIFY(file.Open(dir.File("f.bin"), File::Mode::ReadWrite));
        Dialog d;
        d.FileStream = &file;
        d.Offset = 0;
        d.Size = 188;
        d.show();
        d.StringGrid1SetEditText(1, 1, QStringLiteral("FF"));
        d.StringGrid1SetEditText(2, 2, QStringLiteral("11"));
        d.StringGrid1SetEditText(3, 3, QStringLiteral("22"));
        // Three cells changed, each at its own offset.
        QCOMPARE(d.ChangedCount(), 3);
        File::InjectWriteFailure(2);  // the third write fails
        d.bbtnOKClick();
        File::InjectWriteFailure(-1);
        // The second of the two gathered entries starts with the fixed text and carries the
        // system's reason for the failed write.
        QCOMPARE(d.messages.size(), 2);
        QVERIFY(d.messages[1].startsWith(
            QStringLiteral("The changes could not be saved; the file was left unchanged.\n")));
        QVERIFY(d.messages[1].contains(QStringLiteral("No space left on device")));
        // The file still equals the original though the failure comes only at the third write.
        QCOMPARE(ReadWholeFile(dir.File("f.bin")), bytes);
    }

    void aSavedChangeIsOnDiskInTheListAndTree() {
        TempDir dir;
        WriteWholeFile(dir.File("s.ts"), PCRStream());
        HexForm form;
        form.resize(1100, 700);
        form.show();
        QVERIFY(form.LoadFile(QString::fromStdString(dir.File("s.ts"))));
        QVERIFY(form.ActionByText(QStringLiteral("Hex Edit"))->isEnabled());
        form.ListView1->setFocus();
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        int64_t editedAt = -1;
        // RunHexEdit runs this lambda, which opens a Dialog on the window's file at the offset and
        // size it is given and reports whether it was accepted.
        form.edit = [&](File& stream, int64_t offset, int64_t size) {
            Dialog d;
            d.FileStream = &stream;
            d.Offset = offset;
            d.Size = size;
            d.show();
            editedAt = offset;
            // Byte 2 of the packet at 188 = 0xBC: row 1, after the 12 empty cells.
            d.StringGrid1SetEditText(15, 1, QStringLiteral("22"));  // PID 0x0101 -> 0x0122
            d.bbtnOKClick();
            return d.result() == QDialog::Accepted;
        };
        form.HexEdit1Click();
        // Hex Edit passed the selected packet, the one at 188.
        QCOMPARE(editedAt, 188);
        QCOMPARE(ReadWholeFile(dir.File("s.ts"))[188 + 2], uint8_t{0x22});
        // The list's row 1, column 1 and the tree both show the new PID after the save.
        QCOMPARE(form.ListView1->model()->index(1, 1).data().toString(), QStringLiteral("0x0122"));
        QVERIFY(form.TreeText().contains(QStringLiteral(": 0x0122 (13 bits)")));

        form.UnloadFile();
        // Unloading disables Hex Edit.
        QVERIFY(!form.ActionByText(QStringLiteral("Hex Edit"))->isEnabled());
        // Closed with the document: its keys show nothing of it any more.
        QTest::keyClick(form.Memo1, Qt::Key_End);
        QVERIFY(form.Memo1->toPlainText().isEmpty());
    }

    void aReadOnlyCaptureSaysWhy() {
        TempDir dir;
        WriteWholeFile(dir.File("r.ts"), PCRStream());
        // The file is made owner-read-only; when the process can still open it for writing, as a
        // privileged user may, the check would mean nothing and is skipped.
        QFile::setPermissions(QString::fromStdString(dir.File("r.ts")), QFile::ReadOwner);
        File probe;
        if (probe.Open(dir.File("r.ts"), File::Mode::ReadWrite))
            QSKIP("this user may write read-only files");
        HexForm form;
        form.show();
        QVERIFY(form.LoadFile(QString::fromStdString(dir.File("r.ts"))));
        bool edited = false;
        form.edit = [&](File&, int64_t, int64_t) { return edited = true; };
        // The read-write open fails before any dialog, so edit is never called and one message
        // gives the reason with the system's text.
        form.HexEdit1Click();
        QVERIFY(!edited);
        QCOMPARE(form.messages,
                 QStringList{QStringLiteral("File is locked for writing by another application.\n"
                                            "Permission denied")});
    }
};

TESSALY_QTEST_MAIN(HexViewTest)
#include "HexViewTest.moc"
