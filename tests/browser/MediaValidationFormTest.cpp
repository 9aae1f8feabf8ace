/*
 * Exercises the media validation window end to end through Qt's test framework, using two small
 * streams that are written once into a temporary folder. TestValidationForm and TestBrowser
 * replace every dialog with fields the tests preset or read back, so runs, saves and refusals need
 * no user. Each test builds a window with Open or through the browser's Validation command,
 * presses buttons with real mouse clicks and checks the report table, the counters and the files
 * written. The browser tests also follow report rows back to the packets they name.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include "browser/TessalyForm.h"
#include "platform/File.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"
#include "validation/MediaValidationForm.h"

namespace {

// The validation window with its dialogs answered by the test.
class TestValidationForm : public TMediaValidationForm {
  public:
    // Path returned from the save dialog. An empty value is passed through unchanged, as any
    // cancelled choice would be.
    QString reportFile;
    // Answer to every yes/no question, such as whether to replace an existing report.
    bool confirmAnswer = true;
    // Each message the window would have shown, in order, so a test can compare the whole
    // sequence.
    QStringList messages;
    QStringList opened;
    // Name the window offered in the save dialog, kept to check the suggested report name.
    QString proposed;
    using TMediaValidationForm::MakeReportDialog;

  protected:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString&) override { return confirmAnswer; }
    // Records what was offered and answers with reportFile instead of opening a file dialog.
    QString ChooseReportFile(const QString& offered) override {
        proposed = offered;
        return reportFile;
    }
    // Collects the paths the window would open after saving. An empty list means nothing was
    // opened.
    void OpenReport(const QString& path) override { opened << path; }
};

// Main browser window with its message box replaced, so the Validation command can be tested
// without a loaded file.
class TestBrowser : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;
    QStringList messages;

  protected:
    void ShowMessage(const QString& text) override { messages << text; }
};

// 40 packets of PID 0x100; packet 5 has the transport error indicator set and packet 9 the
// reserved PID 5: one Warning each, naming the packet's offset.
std::vector<uint8_t> StreamWithErrors(int packets = 40) {
    // Byte 1 of each 188-byte packet holds the transport error indicator bit and the high bits of
    // the PID. Packet 5 starts at byte 940, so the OR with 0x80 sets only that bit.
    std::vector<uint8_t> stream = MakeStream(packets);
    stream[5 * 188 + 1] |= 0x80;
    // Setting bytes 1 and 2 to 0x00 and 0x05 clears the error bit and gives packet 9, at byte
    // 1692, the PID 5.
    stream[9 * 188 + 1] = 0x00;
    stream[9 * 188 + 2] = 0x05;
    return stream;
}

// 940 bytes, shown in the report as 0x00000000000003AC.
const qint64 kErrorPacket = 5 * 188;

// Text of a report cell. Column 0 is the row number, 1 the module, 2 the stream, 3 the type and 4
// the message.
QString Cell(const QTableView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

// First row whose message contains text, or -1 if no row does.
int RowWith(const QTableView* view, const QString& text) {
    for (int row = 0; row < view->model()->rowCount(); ++row)
        if (Cell(view, row, 4).contains(text)) return row;
    return -1;
}

void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The single click makes the row current before the double-click, and both hit the centre of its
// message cell.
void DoubleClickRow(QTableView* view, int row) {
    const QRect cell = view->visualRect(view->model()->index(row, 4));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

class MediaValidationFormTest : public QObject {
    Q_OBJECT

  private:
    // Holds the written streams for the whole test case. Each test reads from it and saves its
    // reports into it.
    TempDir dir_;
    QString errors_;
    QString big_;

    void Open(TestValidationForm& form, const QString& file) {
        // Modules are loaded from the build's binary folder, which is expected to hold exactly one
        // module.
        form.Setup(QString::fromStdString(BinDir()), file, 8, 0xFFFFFFFFu);
        QVERIFY(form.LoadValidationModules());
        form.show();
    }

  private slots:
    // Both streams are written once here and shared read-only by every test.
    void initTestCase() {
        WriteWholeFile(dir_.File("errors.ts"), StreamWithErrors());
        // Long enough that a run is still going at its first poll.
        WriteWholeFile(dir_.File("big.ts"), StreamWithErrors(60000));
        errors_ = QString::fromStdString(dir_.File("errors.ts"));
        big_ = QString::fromStdString(dir_.File("big.ts"));
    }

    // The module list, the title and the disabled Save and Stop buttons are checked before the
    // first run.
    void runShowsTheMessagesAndCounters() {
        TestValidationForm form;
        Open(form, errors_);
        QCOMPARE(form.clbValidationModules->count(), 1);
        QCOMPARE(form.clbValidationModules->item(0)->text(), QStringLiteral("Tavrin"));
        QCOMPARE(form.clbValidationModules->item(0)->checkState(), Qt::Checked);
        QCOMPARE(form.windowTitle(), QStringLiteral("Media Validation - %1 [Tavrin]").arg(errors_));
        QVERIFY(!form.btnSaveReport->isEnabled());
        QVERIFY(!form.btnStoptValidation->isEnabled());

        // The click returns only after the run has ended, so the table is complete when it is read
        // next.
        Click(form.btnStartValidation);
        const QTableView* list = form.lvReport;
        const int rows = list->model()->rowCount();
        QVERIFY(rows >= 7);
        QCOMPARE(Cell(list, 0, 0), QStringLiteral("1"));
        QCOMPARE(Cell(list, 0, 1), QStringLiteral("Tavrin"));
        QCOMPARE(Cell(list, 0, 2), QString());
        // Message codes are printed in brackets at the start of each message.
        QVERIFY(Cell(list, 0, 4).startsWith(QStringLiteral("[101] Start validation at ")));
        QVERIFY(Cell(list, rows - 1, 4).startsWith(QStringLiteral("[108] Finish validation at ")));
        const int tei = RowWith(list, QStringLiteral("Transport error indicator is set."));
        QVERIFY(tei >= 0);
        // Row numbers are 1-based, so they are the view row plus one.
        QCOMPARE(Cell(list, tei, 0), QString::number(tei + 1));
        QCOMPARE(Cell(list, tei, 3), QStringLiteral("Warning"));
        // 5 × 188 = 940 = 0x3AC, padded to 16 hex digits, followed by the PID 0x0100 from
        // MakeStream.
        QCOMPARE(Cell(list, tei, 4),
                 QStringLiteral("[305] Packet Offset: 0x00000000000003AC PID: 0x0100. Transport "
                                "error indicator is set."));
        // The second faulty packet, 9 × 188 = 1692 = 0x69C.
        QVERIFY(RowWith(list, QStringLiteral("[306] Packet Offset: 0x000000000000069C")) >= 0);
        // The counters count the rows of each type.
        QMap<QString, int> types;
        // Rows are tallied by their type column so the three counter boxes can be checked against
        // the table itself.
        for (int row = 0; row < rows; ++row) ++types[Cell(list, row, 3)];
        QVERIFY(types[QStringLiteral("Warning")] >= 2);
        QCOMPARE(form.edInfos->text(), QString::number(types[QStringLiteral("Info")]));
        QCOMPARE(form.edWarnings->text(), QString::number(types[QStringLiteral("Warning")]));
        QCOMPARE(form.edErrors->text(), QString::number(types[QStringLiteral("Error")]));
        // After a completed run, the progress text ends in "Done." and the bar reads 100.
        QCOMPARE(form.lbPorgress->text(), QStringLiteral("Progress: 100.00%...Done."));
        QCOMPARE(form.prbProgress->value(), 100);
        QVERIFY(form.btnSaveReport->isEnabled());
        QVERIFY(form.btnStartValidation->isEnabled());
        QVERIFY(!form.btnStoptValidation->isEnabled());

        // A second run starts from an empty list and counts afresh.
        Click(form.btnStartValidation);
        // If the rows were kept from the first run, the count would double instead of staying the
        // same.
        QCOMPARE(list->model()->rowCount(), rows);
        QCOMPARE(form.edWarnings->text(), QString::number(types[QStringLiteral("Warning")]));
    }

    // The 60000-packet stream keeps the run going long enough to interrupt it.
    void stopKeepsTheRowsSoFar() {
        TestValidationForm form;
        Open(form, big_);
        bool closedDuringRun = true;
        // Pressed while the first poll lets the window handle its events.
        QTimer::singleShot(0, &form, [&] {
            QVERIFY(form.Running());
            QVERIFY(!form.btnClose->isEnabled());
            form.close();
            closedDuringRun = !form.isVisible();
            Click(form.btnStoptValidation);
        });
        Click(form.btnStartValidation);
        // The window stayed open despite close() during the run.
        QVERIFY(!closedDuringRun);
        QVERIFY(!form.Running());
        QVERIFY(form.lvReport->model()->rowCount() >= 2);
        QVERIFY(RowWith(form.lvReport, QStringLiteral("[102] Loading File: ")) >= 0);
        // A stopped run never reaches 100%, so the progress text lacks "...Done.".
        QVERIFY(!form.lbPorgress->text().endsWith(QStringLiteral("...Done.")));
        // Rows gathered before Stop can still be saved, and Close works again.
        QVERIFY(form.btnSaveReport->isEnabled());
        QVERIFY(form.btnClose->isEnabled());
    }

    void missingModuleOrNoneCheckedIsSaid() {
        TestValidationForm empty;
        // The temporary folder holds no modules. Loading still succeeds with an empty list, and
        // Start then refuses.
        empty.Setup(QString::fromStdString(dir_.Path()), errors_, 8, 0xFFFFFFFFu);
        QVERIFY(empty.LoadValidationModules());
        empty.show();
        QCOMPARE(empty.clbValidationModules->count(), 0);
        Click(empty.btnStartValidation);
        QCOMPARE(empty.messages, QStringList{QStringLiteral("No validation modules selected.")});
        // Save stays disabled with an empty report, so no message is added here.
        Click(empty.btnSaveReport);  // disabled: nothing happens

        TestValidationForm gone;
        // Opening a path that was never written gives no error at setup. Start refuses only later.
        Open(gone, QString::fromStdString(dir_.File("vanished.ts")));
        Click(gone.btnStartValidation);
        QCOMPARE(gone.messages, QStringList{QStringLiteral("No file loaded.")});
    }

    // The save dialog names its types plainly and offers to open the saved report, on by
    // default; unchecked, the report is saved and not opened.
    void saveDialogTypesAndTheOpenCheckBox() {
        TestValidationForm form;
        Open(form, errors_);
        Click(form.btnStartValidation);
        // MakeReportDialog is made public by the using declaration in TestValidationForm, so the
        // dialog can be inspected without running it.
        const auto dialog = form.MakeReportDialog(QString::fromStdString(dir_.File("x.html")));
        QVERIFY(dialog->nameFilters().contains(QStringLiteral("HTML File (*.html)")));
        QVERIFY(dialog->nameFilters().contains(QStringLiteral("PDF File (*.pdf)")));
        auto* open = dialog->findChild<QCheckBox*>(QStringLiteral("openSavedReport"));
        QVERIFY(open != nullptr);
        QVERIFY(open->isChecked());
        // The unchecked box carries over to the next save, which then writes the report without
        // recording an open.
        open->setChecked(false);
        form.reportFile = QString::fromStdString(dir_.File("unopened.xml"));
        Click(form.btnSaveReport);
        QVERIFY(form.opened.isEmpty());
        QVERIFY(ReadWholeFile(dir_.File("unopened.xml")).size() > 100);
    }

    // The format comes from the extension, matched case-insensitively (r.PDF). Each file is
    // checked only by its leading bytes.
    void savesEachFormatByItsExtension() {
        TestValidationForm form;
        Open(form, errors_);
        Click(form.btnStartValidation);
        const int rows = form.lvReport->model()->rowCount();
        struct Case {
            const char* name;
            const char* start;
        };
        for (const Case c :
             {Case{"r.html", "<HTML>"}, Case{"r.PDF", "%PDF-"}, Case{"r.xml", "<?xml"},
              Case{"r.csv", "#,Module,Stream,Type,Message"}, Case{"r.text", "//////"}}) {
            form.reportFile = QString::fromStdString(dir_.File(c.name));
            Click(form.btnSaveReport);
            QCOMPARE(form.opened.last(), form.reportFile);
            const auto bytes = ReadWholeFile(dir_.File(c.name));
            // rfind with position 0 tests that the file starts with c.start.
            QVERIFY2(std::string(bytes.begin(), bytes.end()).rfind(c.start, 0) == 0, c.name);
        }
        // Suggested name is the input's name with .html, in the same folder: errors.ts gives
        // errors.html.
        QCOMPARE(form.proposed, QString::fromStdString(dir_.File("errors.html")));
        const auto csv = ReadWholeFile(dir_.File("r.csv"));
        // One CSV line per report row plus the header line.
        QCOMPARE(std::count(csv.begin(), csv.end(), '\n'), rows + 1);
        QVERIFY(form.messages.isEmpty());

        // An existing file: "No" keeps it, "Yes" replaces it.
        form.reportFile = QString::fromStdString(dir_.File("r.xml"));
        // A 3-byte file stands in as the existing report. "No" must leave all 3 bytes.
        WriteWholeFile(dir_.File("r.xml"), {'o', 'l', 'd'});
        form.confirmAnswer = false;
        Click(form.btnSaveReport);
        QCOMPARE(ReadWholeFile(dir_.File("r.xml")).size(), size_t{3});
        form.confirmAnswer = true;
        Click(form.btnSaveReport);
        QVERIFY(ReadWholeFile(dir_.File("r.xml")).size() > 100);

        // A folder that cannot be written: the message, then the reason.
        form.reportFile = QString::fromStdString(dir_.File("no/such/r.txt"));
        Click(form.btnSaveReport);
        QCOMPARE(form.messages,
                 QStringList{QStringLiteral("Error saving report.\ncannot create '%1': No such "
                                            "file or directory")
                                 .arg(form.reportFile)});

        // A full disk: no half-written report stays, and the message says so.
        form.messages.clear();
        for (const char* name : {"full.html", "full.pdf"}) {
            form.reportFile = QString::fromStdString(dir_.File(name));
            // Arms a write failure, which the expected text reports as no space left. It is called
            // with -1 right after the click so later saves are unaffected.
            File::InjectWriteFailure(0);
            Click(form.btnSaveReport);
            File::InjectWriteFailure(-1);
            // Both HTML and PDF output must be deleted after the failed write.
            QVERIFY(!QFile::exists(form.reportFile));
            QCOMPARE(form.messages.takeLast(),
                     QStringLiteral("Error saving report.\ncannot write '%1': No space left on "
                                    "device; the partial report was removed")
                         .arg(form.reportFile));
        }

        TestValidationForm unused;
        Open(unused, errors_);
        // Calling the slot directly skips the disabled button and reaches the empty-list check.
        unused.btnSaveReportClick();
        QCOMPARE(unused.messages, QStringList{QStringLiteral("Report list is empty.")});
    }

    void settingsOpenTheModuleDialogOverThisWindow() {
        TestValidationForm form;
        Open(form, errors_);
        QString title;
        QWidget* owner = nullptr;
        // The settings dialog is modal, so Click blocks until it closes. This timer, 50 ms into
        // its event loop, records the dialog's title and parent and closes it.
        QTimer::singleShot(50, &form, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            title = dialog->windowTitle();
            owner = dialog->parentWidget();
            dialog->close();
        });
        form.activateWindow();
        // The window must be active so the modal dialog opens over it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        Click(form.btnSettings);
        QCOMPARE(title, QStringLiteral("Validation Settings"));
        QCOMPARE(owner, static_cast<QWidget*>(&form));
    }

    // The validation window here is the one the browser opens, so double-clicking a report row
    // selects that packet in the browser's list.
    void messageLeadsToItsPacketAndMarksIt() {
        TestBrowser browser;
        browser.show();
        QVERIFY(browser.LoadFile(errors_));
        browser.ActionByText(QStringLiteral("Validation"))->trigger();
        TMediaValidationForm* form = browser.ValidationForm();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        Click(form->btnStartValidation);
        const int row = RowWith(form->lvReport, QStringLiteral("Transport error indicator"));
        QVERIFY(row >= 0);

        DoubleClickRow(form->lvReport, row);
        const int selected = browser.ListView1->currentIndex().row();
        // The packet at the row's offset is both current and selected in the packet list.
        QVERIFY(browser.ListView1->selectionModel()->isRowSelected(selected, {}));
        QCOMPARE(browser.RowOffset(selected), kErrorPacket);
        // The browser's tree shows the decoded packet, including its error indicator set to 1.
        QVERIFY(browser.TreeText().contains(QStringLiteral("transport_error_indicator")));
        QVERIFY(browser.TreeText().contains(QStringLiteral("1")));

        // Enter on the row of the other packet.
        const int other = RowWith(form->lvReport, QStringLiteral("Invalid packet PID"));
        form->lvReport->setFocus();
        form->lvReport->setCurrentIndex(form->lvReport->model()->index(other, 0));
        // Return on the current row works like a double-click and leaves the validation window
        // open.
        QTest::keyClick(form->lvReport, Qt::Key_Return);
        QCOMPARE(browser.RowOffset(browser.ListView1->currentIndex().row()), qint64{9 * 188});
        QVERIFY(form->isVisible());

        // Rows without an offset lead nowhere; the marked packets carry the Warning's sign.
        DoubleClickRow(form->lvReport, 0);
        // Row 0 is the start message, which names no offset, so the selection stays on packet 9.
        QCOMPARE(browser.RowOffset(browser.ListView1->currentIndex().row()), qint64{9 * 188});
        // The mark is the worst severity of the messages naming the packet.
        for (const qint64 offset : {kErrorPacket, qint64{9 * 188}, qint64{0}}) {
            int worst = 0;
            const QString named =
                QStringLiteral("Packet Offset: 0x%1").arg(offset, 16, 16, QChar('0')).toUpper();
            for (int row = 0; row < form->lvReport->model()->rowCount(); ++row) {
                const QString type = Cell(form->lvReport, row, 3);
                if (!Cell(form->lvReport, row, 4).toUpper().contains(named)) continue;
                // Warnings mark 2, errors mark 3 and other types leave the mark unchanged. So 0
                // means no warning or error names the packet.
                if (type == QStringLiteral("Warning")) worst = std::max(worst, 2);
                if (type == QStringLiteral("Error")) worst = 3;
            }
            QCOMPARE(browser.PacketMark(offset), worst);
        }
        QVERIFY(browser.PacketMark(kErrorPacket) >= 2);
        QCOMPARE(browser.PacketMark(0), 0);
        const QModelIndex first = browser.ListView1->model()->index(0, 0);
        QVERIFY(!first.data(Qt::DecorationRole).isNull());
    }

    void uncheckedModuleStaysUnchecked() {
        {
            TestBrowser browser;
            browser.show();
            QVERIFY(browser.LoadFile(errors_));
            browser.ActionByText(QStringLiteral("Validation"))->trigger();
            TMediaValidationForm* form = browser.ValidationForm();
            QVERIFY(form);
            QCOMPARE(form->clbValidationModules->item(0)->checkState(), Qt::Checked);
            form->clbValidationModules->item(0)->setCheckState(Qt::Unchecked);
            Click(form->btnClose);
            QVERIFY(!browser.ValidationForm() || !browser.ValidationForm()->isVisible());
            browser.close();
        }
        // Unchecking the only module and closing stores 0 under LastUsedModules.
        QCOMPARE(QSettings().value(QStringLiteral("LastUsedModules")).toUInt(), 0u);
        TestBrowser browser;
        browser.show();
        QVERIFY(browser.LoadFile(errors_));
        browser.ActionByText(QStringLiteral("Validation"))->trigger();
        QVERIFY(browser.ValidationForm());
        // A new browser restores the stored choice, so the module opens unchecked.
        QCOMPARE(browser.ValidationForm()->clbValidationModules->item(0)->checkState(),
                 Qt::Unchecked);
        browser.close();
    }

    void withoutAFileTheCommandSaysSo() {
        TestBrowser browser;
        browser.show();
        browser.ActionByText(QStringLiteral("Validation"))->trigger();
        // Without a file, the browser shows the message itself and creates no validation window.
        QCOMPARE(browser.messages, QStringList{QStringLiteral("No file loaded.")});
        QVERIFY(!browser.ValidationForm());
    }
};

TESSALY_QTEST_MAIN(MediaValidationFormTest)
#include "MediaValidationFormTest.moc"
