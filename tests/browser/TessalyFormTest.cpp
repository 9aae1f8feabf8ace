/*
 * Drives the main browser window through a subclass whose file, message, error and confirmation
 * dialogs are replaced by fields the test sets beforehand and lists it reads afterwards.
 * initTestCase writes two captures into a temporary directory once: a 40-packet stream and 3000
 * zero bytes that cannot be read as a stream. Later slots reuse both paths. Each slot opens files
 * in one way (menu action, constructor argument, drag and drop, or a direct call), then checks the
 * caption, packet geometry, scroll range, error texts or the settings the window stores on close.
 * The layout slot clears the settings store first, so it starts from defaults whatever earlier
 * runs saved.
 */
#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QUrl>
#include <QtTest>

#include "browser/TessalyForm.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/DebugCapture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

// The window with its dialogs answered by the test.
class TestForm : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;
    // The path the open dialog returns; the Open test clears it to make the dialog count as
    // cancelled.
    QString fileToOpen;
    // The answer every Confirm call gets, whatever its question.
    bool confirmAnswer = true;
    // Texts in the order the window showed them. Tests clear or inspect them after each action.
    QStringList messages;
    QStringList errors;

  protected:
    QString ChooseFileToOpen() override { return fileToOpen; }
    void ShowMessage(const QString& text) override { messages << text; }
    void ShowError(const QString& text) override { errors << text; }
    bool Confirm(const QString&) override { return confirmAnswer; }
};

// Sends a drag-enter and then a drop, both carrying the files as local URLs, in the order a real
// drag delivers them. sendEvent handles each event before returning, so the window has acted on
// the files when this call ends.
void DropFiles(QWidget* target, const QStringList& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

}  // namespace

class TessalyFormTest : public QObject {
    Q_OBJECT

  private:
    TempDir dir_;
    QString stream_;
    QString notStream_;

  private slots:
    // Runs once before the slots, so every slot finds both captures on disk.
    void initTestCase() {
        WriteWholeFile(dir_.File("good.ts"), MakeStream(40));
        // All zero bytes, with no packet sync, so opening this file must fail.
        WriteWholeFile(dir_.File("short.ts"), std::vector<uint8_t>(3000, 0x00));
        stream_ = QString::fromStdString(dir_.File("good.ts"));
        notStream_ = QString::fromStdString(dir_.File("short.ts"));
    }

    void opensFromMenuAndShowsCaption() {
        TestForm form;
        form.show();
        // With no document open, the caption is the name followed by a space.
        QCOMPARE(form.windowTitle(), QStringLiteral("Tessaly "));
        form.fileToOpen = stream_;
        form.ActionByText(QStringLiteral("&Open"))->trigger();
        QVERIFY(form.HasDocument());
        QCOMPARE(form.windowTitle(), QStringLiteral("Tessaly (%1)").arg(stream_));
        QCOMPARE(form.PacketLen(), 188);
        // One scroll position per packet: 40 packets give a maximum of 39.
        QCOMPARE(form.ScrollBar1->maximum(), 39);
        QVERIFY(form.messages.isEmpty());

        // A cancelled dialog keeps the document; a non-stream or empty file is refused with an
        // error that says why, and the open capture stays as it was.
        form.fileToOpen.clear();
        form.ActionByText(QStringLiteral("&Open"))->trigger();
        QVERIFY(form.HasDocument());
        // The empty file is written only after the document is open, so a refused open must leave
        // that document in place.
        const QString empty = QString::fromStdString(dir_.File("empty.ts"));
        WriteWholeFile(empty.toStdString(), {});
        const QString status = form.StatusDocumentText();
        const QString tree = form.TreeText();
        // Both refusals are tried against the same open capture; each must produce exactly one
        // error and change nothing visible.
        for (const QString& bad : {notStream_, empty}) {
            form.errors.clear();
            form.fileToOpen = bad;
            form.ActionByText(QStringLiteral("&Open"))->trigger();
            QCOMPARE(form.errors.size(), 1);
            QVERIFY2(
                form.errors[0].startsWith(QStringLiteral("Not valid transport stream\n\n") + bad),
                qPrintable(form.errors[0]));
            QVERIFY(form.messages.isEmpty());
            QVERIFY(form.HasDocument());
            QCOMPARE(form.windowTitle(), QStringLiteral("Tessaly (%1)").arg(stream_));
            QCOMPARE(form.StatusDocumentText(), status);
            QCOMPARE(form.TreeText(), tree);
        }
        // After the loop, errors[0] comes from the empty file, the last one tried, and its text
        // gives the size.
        QVERIFY(form.errors[0].endsWith(QStringLiteral(" is empty (0 bytes).")));

        // Reloaded directly, with no dialog, so Close has a document to unload.
        form.LoadFile(stream_);
        form.ActionByText(QStringLiteral("&Close"))->trigger();
        QVERIFY(!form.HasDocument());
    }

    void readOnlyCaptureOpens() {
        const std::string path = dir_.File("readonly.ts");
        WriteWholeFile(path, MakeStream(20));
        // Read permission only: loading must not need write access to the capture.
        QFile::setPermissions(QString::fromStdString(path),
                              QFileDevice::ReadOwner | QFileDevice::ReadUser);
        TestForm form;
        QVERIFY(form.LoadFile(QString::fromStdString(path)));
    }

    void countsTheLastPacketOfA192ByteFile() {
        const std::string path = dir_.File("m2ts.m2ts");
        auto bytes = MakeStream(30, 192, 4);
        bytes.resize(bytes.size() - 4);  // the last packet has no following prefix
        WriteWholeFile(path, bytes);
        TestForm form;
        QVERIFY(form.LoadFile(QString::fromStdString(path)));
        QCOMPARE(form.PacketLen(), 192);
        QCOMPARE(form.StartJunkLen(), 4);
        // All 30 packets are counted although the final 4 bytes were cut, so the maximum is 29.
        QCOMPARE(form.ScrollBar1->maximum(), 29);
    }

    void opensTheCommandLineArgument() {
        // A path given to the constructor is opened as the window is built; a bad one leaves no
        // document and reports one error.
        TestForm good(stream_);
        good.show();
        QVERIFY(good.HasDocument());
        TestForm bad(notStream_);
        bad.show();
        QVERIFY(!bad.HasDocument());
        QCOMPARE(bad.errors.size(), 1);
        QVERIFY(bad.errors[0].startsWith(QStringLiteral("Not valid transport stream\n\n")));
    }

    void dropsOnThePacketList() {
        TestForm form;
        form.show();
        QWidget* viewport = form.ListView1->viewport();
        // The three files are handled in order, and each one replaces what the previous one left.
        DropFiles(viewport, {notStream_, stream_, notStream_});
        QVERIFY(!form.HasDocument());  // the third file unloads the second first
        DropFiles(viewport, {stream_});
        QVERIFY(form.HasDocument());
        QVERIFY(form.messages.isEmpty());
    }

    // Declining the question keeps the current file. Accepting it with a non-stream file gives one
    // generic error plus a debug line, and the open document stays.
    void generatedFileQuestion() {
        TestForm form;
        form.LoadFile(stream_);
        form.confirmAnswer = false;
        form.OpenGeneratedFile(notStream_);
        QCOMPARE(form.FileName(), stream_);
        form.confirmAnswer = true;
        // Collects debug output while it lives, for the Contains check below.
        DebugCapture capture;
        form.OpenGeneratedFile(notStream_);
        QCOMPARE(
            form.errors,
            QStringList{QStringLiteral("There was an error while opening the generated file.")});
        QVERIFY(
            capture.Contains("Error in TForm1.OpenGeneratedFile - cannot open generated file."));
        QCOMPARE(form.FileName(), stream_);
        QVERIFY(form.HasDocument());
    }

    void menusCarryTheirShortcuts() {
        TestForm form;
        QCOMPARE(form.ActionByText(QStringLiteral("Find PID"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(form.ActionByText(QStringLiteral("Search Again"))->shortcut(),
                 QKeySequence(Qt::Key_F3));
        QCOMPARE(form.ActionByText(QStringLiteral("Find Next TOT"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_I));
        QCOMPARE(form.ActionByText(QStringLiteral("E&xit"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(form.ActionByText(QStringLiteral("Stream Text Dump")) != nullptr);
        QVERIFY(form.ActionByText(QStringLiteral("Validation")) != nullptr);
    }

    void storesAndRestoresItsLayout() {
        // Cleared so that the first window starts from the defaults, whatever earlier runs stored.
        QSettings(QStringLiteral("Corvane Media Solutions"), QStringLiteral("Tessaly")).clear();
        {
            TestForm form;
            form.show();
            // Nothing stored yet: a whole offset fits its column.
            const QString offset = QStringLiteral("0x0000000000000000");
            QVERIFY(form.ListView1->columnWidth(0) >=
                    form.ListView1->fontMetrics().horizontalAdvance(offset));
            form.setGeometry(50, 60, 700, 500);  // within the offscreen screen's 800 x 600
            form.ListView1->setColumnWidth(3, 111);
            // Closing is what writes the layout to the store checked below.
            form.close();
        }
        QSettings store(QStringLiteral("Corvane Media Solutions"), QStringLiteral("Tessaly"));
        // The store holds 19 keys after one close, and defaults are stored too, such as
        // LastUsedModules with all 32 bits set.
        QCOMPARE(store.allKeys().size(), 19);
        QCOMPARE(store.value(QStringLiteral("PCRColWidth")).toInt(), 111);
        QCOMPARE(store.value(QStringLiteral("FormWidth")).toInt(), 700);
        QCOMPARE(store.value(QStringLiteral("LastUsedModules")).toLongLong(), 0xFFFFFFFFLL);
        TestForm again;
        again.show();
        QCOMPARE(again.ListView1->columnWidth(3), 111);
        QCOMPARE(again.geometry().width(), 700);
        QCOMPARE(again.geometry().height(), 500);
        QCOMPARE(again.geometry().left(), 50);
        // A window stored larger than the screen it opens on is fitted to it.
        QSettings(QStringLiteral("Corvane Media Solutions"), QStringLiteral("Tessaly"))
            .setValue(QStringLiteral("FormWidth"), 5000);
        TestForm wide;
        wide.show();
        const QRect room = wide.screen()->availableGeometry();
        QVERIFY(room.contains(wide.geometry()));
    }
};

TESSALY_QTEST_MAIN(TessalyFormTest)
#include "TessalyFormTest.moc"
