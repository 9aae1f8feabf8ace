/*
 * Tests the browser's stream operations (extract PIDs, program, PES and ES, demultiplex and text
 * dump) by driving their menu commands. Each result is compared with what the command-line tool
 * writes for the same input. OpsForm answers every dialog from queues the test fills, so a test
 * sets the answers, triggers a menu caption and waits until the operation runner is no longer
 * busy. A block hook set on the runner pauses the worker thread mid-run. The window's
 * responsiveness, progress text, cancellation and queued runs are then checked across the two
 * threads.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "browser/ExtractPIDsForm.h"
#include "browser/OperationRunner.h"
#include "browser/TessalyForm.h"
#include "operations/MPEGTSDemultiplexer.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The window with every dialog answered by the test, in order.
class OpsForm : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;
    // Answers for successive save dialogs, taken front first. An empty queue answers with an empty
    // path.
    std::deque<QString> saveAnswers;
    std::deque<QString> textAnswers;                  // none left: the box is cancelled
    // When set, replaces the PID dialog with this list.
    std::optional<std::vector<uint16_t>> pidsAnswer;  // none: the real dialog opens
    // Answer to the question about replacing existing files. Each question is also recorded in
    // replaceQuestions.
    bool replaceAnswer = true;
    // Answer to the offer to open a generated file. The default false keeps the input loaded.
    bool openGenerated = false;
    QStringList replaceQuestions;
    QStringList messages;
    QStringList errors;

  protected:
    // One answer is consumed per save dialog, so a test queues as many paths as its triggers will
    // ask for.
    QString ChooseFileToSave() override { return Take(saveAnswers); }
    std::optional<QString> AskText(const QString&, const QString&, const QString&) override {
        if (textAnswers.empty()) return std::nullopt;
        return Take(textAnswers);
    }
    bool ConfirmReplace(const QString& text) override {
        replaceQuestions << text;
        return replaceAnswer;
    }
    bool Confirm(const QString&) override { return openGenerated; }
    // Returning true with an empty list is how a test reaches the "at least one PID" refusal.
    bool ChoosePIDsToExtract(std::vector<uint16_t>& PIDs) override {
        if (!pidsAnswer) return TTessalyForm::ChoosePIDsToExtract(PIDs);
        PIDs = *pidsAnswer;
        return true;
    }
    void ShowMessage(const QString& text) override { messages << text; }
    void ShowError(const QString& text) override { errors << text; }

  private:
    // Removes and returns the front answer, or an empty string when none is left.
    static QString Take(std::deque<QString>& answers) {
        if (answers.empty()) return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The Extract PIDs dialog with its custom PID box answered by the test.
class TestForm2 : public TForm2 {
  public:
    using TForm2::TForm2;
    QString customAnswer;
    QStringList messages;

  protected:
    // Gives the preset text each time the Custom button asks, so one dialog can be fed many
    // entries in turn.
    std::optional<QString> AskCustomPID() override { return customAnswer; }
    void ShowMessage(const QString& text) override { messages << text; }
};

// Searches every top-level menu for an item whose caption, with & accelerators removed, equals
// caption. Returns null if none matches.
QAction* MenuAction(const TTessalyForm& form, const QString& caption) {
    for (QAction* top : form.menuBar()->actions())
        for (QAction* action : top->menu()->actions())
            if (action->text().remove(QLatin1Char('&')) == caption) return action;
    return nullptr;
}

void Trigger(const TTessalyForm& form, const QString& caption) {
    QAction* action = MenuAction(form, caption);
    // Fails the test, naming the caption, when the item is missing or disabled.
    QVERIFY2(action && action->isEnabled(), qPrintable(caption));
    action->trigger();
}

bool WaitForOperations(const TTessalyForm& form) {
    // Polls the event loop for up to 20 seconds until the runner has no running or queued
    // operation.
    return QTest::qWaitFor([&] { return !form.Operations()->Busy(); }, 20000);
}

QStringList ListTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

std::string S(const QString& text) {
    return text.toStdString();
}

}  // namespace

class OperationsFormTest : public QObject {
    Q_OBJECT

  private:
    TempDir dir_;
    QString input_;
    int outputs_ = 0;

    // Each call gives a new name (out1.ts, out2.ts, …), so no test overwrites another's file
    // unless it means to.
    QString NewPath(const char* extension = ".ts") {
        return QString::fromStdString(dir_.File("out" + std::to_string(++outputs_) + extension));
    }
    // The bytes the command line writes with `args` (the output goes to a new file).
    Bytes Cli(const std::string& command, const std::string& args) {
        // The CLI writes to its own new file, so its output never collides with the form's.
        const QString out = NewPath();
        const CliResult r =
            RunCli(command + " " + Quote(S(input_)) + " " + args + " -o " + Quote(S(out)));
        EXPECT_EQ(r.status, 0);
        return ReadWholeFile(S(out));
    }

  private slots:
    void initTestCase() {
        const std::string fixture = FixturePath("generated/g01_h264_aac_spts.ts");
        // Without the generated fixture every test is skipped rather than failed.
        if (fixture.empty()) QSKIP("fixtures not found");
        input_ = QString::fromStdString(fixture);
    }

    void extractPIDsDialogButtons() {
        const std::vector<uint16_t> seen = {0x0000, 0x1FFF, 0x0100};
        std::vector<uint16_t> chosen = {0x0042};
        TestForm2 dialog(seen, chosen);
        dialog.show();
        // Seen PIDs appear in lower-case 0x hex in the given order. The pre-chosen 0x0042 is not
        // shown in the list to extract.
        QCOMPARE(ListTexts(dialog.lboxSeenPIDs), (QStringList{"0x0000", "0x1fff", "0x0100"}));
        QCOMPARE(dialog.lboxPIDsToExtract->count(), 0);
        dialog.lboxSeenPIDs->setCurrentRow(2);
        dialog.btnAdd->click();
        // Adding a PID already in the list is ignored, so the list keeps 0x0100 once.
        dialog.btnAdd->click();  // already there: nothing changes
        dialog.lboxSeenPIDs->setCurrentRow(0);
        dialog.btnAdd->click();
        QCOMPARE(ListTexts(dialog.lboxPIDsToExtract), (QStringList{"0x0100", "0x0000"}));

        struct Custom {
            QString typed;
            QString message;  // empty: accepted
        };
        // Entries need exactly 0x plus four characters. Those that fit the shape are then checked
        // as hex and against the 0x1FFF maximum, in that order.
        for (const Custom& c : {Custom{"0X0100", "PID must be in 0xXXXX format."},
                                Custom{"0x100", "PID must be in 0xXXXX format."},
                                Custom{"0x2000", "0x2000 is out of range."},
                                Custom{"0x01G0", "0x01G0 is invalid PID."},
                                Custom{"0x-001", "0x-001 is invalid PID."}, Custom{"0x1fff", ""},
                                Custom{"0x0100", ""}}) {
            dialog.messages.clear();
            dialog.customAnswer = c.typed;
            dialog.btnCustom->click();
            QCOMPARE(dialog.messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        }
        // The accepted duplicate 0x0100 raised no message and was not added a second time.
        QCOMPARE(ListTexts(dialog.lboxPIDsToExtract), (QStringList{"0x0100", "0x0000", "0x1fff"}));
        dialog.lboxPIDsToExtract->setCurrentRow(1);
        // Row 1 is 0x0000. OK then writes the remaining list into chosen, replacing the 0x0042 it
        // started with.
        dialog.btnRemove->click();
        dialog.btnOK->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(chosen, (std::vector<uint16_t>{0x0100, 0x1FFF}));
        // Clear still empties the list after the dialog was accepted.
        dialog.btnClear->click();
        QCOMPARE(dialog.lboxPIDsToExtract->count(), 0);
    }

    void extractPIDsAsAUserWould() {
        OpsForm form;
        form.show();
        Trigger(form, "Extract PIDs");
        QCOMPARE(form.messages, QStringList{"No file loaded."});
        QVERIFY(form.LoadFile(input_));

        // The real dialog, answered by clicking: PIDs 0x0000 and 0x0100.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<TForm2*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (const char* pid : {"0x0000", "0x0100"}) {
                const auto items = dialog->lboxSeenPIDs->findItems(pid, Qt::MatchExactly);
                QCOMPARE(items.size(), 1);
                dialog->lboxSeenPIDs->setCurrentItem(items[0]);
                QTest::mouseClick(dialog->btnAdd, Qt::LeftButton);
            }
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
        const QString out = NewPath();
        form.saveAnswers = {out};
        form.openGenerated = true;
        form.messages.clear();
        Trigger(form, "Extract PIDs");
        QVERIFY(WaitForOperations(form));
        QVERIFY2(form.messages.isEmpty(), qPrintable(form.messages.join('|')));
        // The form's output must match the CLI byte for byte.
        QVERIFY(ReadWholeFile(S(out)) == Cli("extract-pids", "--pid 0 --pid 0x100"));
        // The new file was offered and opened.
        QCOMPARE(form.FileName(), out);

        // A PID the file does not carry gives an empty file, which cannot be opened: the error,
        // and the input again.
        QVERIFY(form.LoadFile(input_));
        // 0x0777 is absent from the fixture. The empty result fails to open, the error is shown
        // and the input is reloaded.
        form.pidsAnswer = std::vector<uint16_t>{0x0777};
        form.saveAnswers = {NewPath()};
        Trigger(form, "Extract PIDs");
        QVERIFY(WaitForOperations(form));
        QCOMPARE(form.errors, QStringList{"There was an error while opening the generated file."});
        QCOMPARE(form.FileName(), input_);

        // No PID chosen.
        form.pidsAnswer = std::vector<uint16_t>{};
        Trigger(form, "Extract PIDs");
        QCOMPARE(form.messages, QStringList{"You must select at least one PID."});
    }

    void extractProgram() {
        OpsForm form;
        QVERIFY(form.LoadFile(input_));
        // Each trigger takes one answer, and each answer is refused before a save dialog: 0 and
        // 65536 are out of range and 12a is not a number.
        form.textAnswers = {QString("0"), QString("12a"), QString("65536")};
        for (int i = 0; i < 3; ++i) Trigger(form, "Extract Program");
        QCOMPARE(form.messages, (QStringList{"0 is out of range.", "12a is invalid program number.",
                                             "65536 is out of range."}));

        // A program no PMT carries: the message, and no file.
        form.messages.clear();
        const QString missing = NewPath();
        // Program 7 has no PMT in the fixture. The run reports it and leaves no file behind.
        form.textAnswers = {QString("7")};
        form.saveAnswers = {missing};
        Trigger(form, "Extract Program");
        QVERIFY(WaitForOperations(form));
        QCOMPARE(form.messages, QStringList{"PMT not found."});
        QVERIFY(!FileExists(S(missing)));

        form.messages.clear();
        const QString out = NewPath();
        form.textAnswers = {QString("1")};
        form.saveAnswers = {out};
        Trigger(form, "Extract Program");
        QVERIFY(WaitForOperations(form));
        QVERIFY(form.messages.isEmpty());
        QVERIFY(ReadWholeFile(S(out)) == Cli("extract-program", "--program 1"));
        // openGenerated is false, so the offer to open the new file was declined.
        QCOMPARE(form.FileName(), input_);  // the offer to open it was declined
    }

    void extractPayloadOfOnePID() {
        OpsForm form;
        struct Refusal {
            QString typed;
            QString message;
        };
        for (const char* command : {"Extract PES From PID", "Extract ES From PID"}) {
            form.messages.clear();
            // Unloading first checks the no-file message for each command in turn.
            form.UnloadFile();
            Trigger(form, command);
            QCOMPARE(form.messages, QStringList{"No file loaded."});
            QVERIFY(form.LoadFile(input_));
            form.messages.clear();
            QStringList expected;
            // Format, range and hex checks come first. Then the PID's role in this fixture (PAT at
            // 0x0000, null packets at 0x1FFF, PMT at 0x1000) is refused, all before any save
            // dialog.
            for (const Refusal& r : {Refusal{"0X0101", "PID must be in 0xXXXX format."},
                                     Refusal{"0x20000", "PID must be in 0xXXXX format."},
                                     Refusal{"0x2000", "0x2000 is out of range."},
                                     Refusal{"0xZZZZ", "0xZZZZ is invalid PID."},
                                     Refusal{"0x0000", "PAT does not contain ES."},
                                     Refusal{"0x1FFF", "Null packets does not contain ES."},
                                     Refusal{"0x1000", "PMT does not contain ES."}}) {
                form.textAnswers = {r.typed};
                Trigger(form, command);
                expected << r.message;
            }
            QCOMPARE(form.messages, expected);
            QVERIFY(form.replaceQuestions.isEmpty());  // refused before any file was asked for

            // A PID the file does not carry: the message after the run, and no file.
            form.messages.clear();
            const QString none = NewPath();
            form.textAnswers = {QString("0x0777")};
            form.saveAnswers = {none};
            Trigger(form, command);
            QVERIFY(WaitForOperations(form));
            QCOMPARE(
                form.messages,
                QStringList{"Selected PID does not contain ES or PID is not found in stream."});
            QVERIFY(!FileExists(S(none)));
        }

        form.messages.clear();
        const QString pes = NewPath(".pes"), es = NewPath(".es");
        // Both triggers run back to back. The second is queued behind the first and takes the
        // second answers from each queue.
        form.textAnswers = {QString("0x0100"), QString("0x0101")};
        form.saveAnswers = {pes, es};
        Trigger(form, "Extract PES From PID");
        Trigger(form, "Extract ES From PID");  // waits for the first
        QVERIFY(WaitForOperations(form));
        QCOMPARE(form.messages, (QStringList{"Done", "Done"}));
        QVERIFY(ReadWholeFile(S(pes)) == Cli("demux", "--pes --pid 0x100"));
        QVERIFY(ReadWholeFile(S(es)) == Cli("demux", "--es --pid 0x101"));
    }

    void demultiplex() {
        OpsForm form;
        // Unlike the other commands, this one shows no message without a file and starts nothing.
        Trigger(form, "Demultiplex To PES");  // no file: nothing at all happens
        QVERIFY(form.messages.isEmpty() && !form.Operations()->Busy());
        QVERIFY(form.LoadFile(input_));
        // Only the PIDs that carry PES get a file; the sections' PIDs are named as left out.
        const std::vector<uint16_t> pids = {0x0100, 0x0101};
        // Expected note listing the fixture's PIDs that get no output file.
        const QString leftOut = QStringLiteral(
            "PIDs left out: 0x0000, 0x0011, 0x1000 (no PES start code: sections or other data).");

        for (const char* kind : {"PES", "ES"}) {
            const bool es = QLatin1String(kind) == QLatin1String("ES");
            const QString base = NewPath();
            const QString cliBase = NewPath();
            form.messages.clear();
            form.saveAnswers = {base};
            Trigger(form, QStringLiteral("Demultiplex To %1").arg(kind));
            QVERIFY(WaitForOperations(form));
            QVERIFY(form.replaceQuestions.isEmpty());
            QCOMPARE(form.messages.size(), 1);
            QCOMPARE(form.messages[0], QStringLiteral("Done\n\n") + leftOut);
            // The CLI writes into a separate base name, so each per-PID file can be compared with
            // its twin.
            const CliResult r = RunCli("demux " + Quote(S(input_)) + (es ? " --es" : " --pes") +
                                       " -o " + Quote(S(cliBase)));
            QCOMPARE(r.status, 0);
            for (uint16_t pid : pids)
                QVERIFY(ReadWholeFile(DemuxOutputFileName(S(base), pid)) ==
                        ReadWholeFile(DemuxOutputFileName(S(cliBase), pid)));
            // Only per-PID files are written. The base name itself never is.
            QVERIFY(!FileExists(S(base)));

            // Again into the same names: one question, naming how many files exist.
            const std::string first = DemuxOutputFileName(S(base), 0x0100);
            // The first run left files for 0x0100 and 0x0101. Changing one's contents shows
            // whether the declined run touched it.
            WriteWholeFile(first, {1, 2, 3});
            form.replaceAnswer = false;
            form.saveAnswers = {base};
            Trigger(form, QStringLiteral("Demultiplex To %1").arg(kind));
            QVERIFY(!form.Operations()->Busy());
            QCOMPARE(form.replaceQuestions.size(), 1);
            // One question covers all existing outputs, here 2, instead of asking once per file.
            QVERIFY2(form.replaceQuestions[0].startsWith("2 of the files to write ("),
                     qPrintable(form.replaceQuestions[0]));
            QVERIFY(ReadWholeFile(first) == (Bytes{1, 2, 3}));
            form.replaceAnswer = true;
            form.saveAnswers = {base};
            Trigger(form, QStringLiteral("Demultiplex To %1").arg(kind));
            QVERIFY(WaitForOperations(form));
            QVERIFY(ReadWholeFile(first) == ReadWholeFile(DemuxOutputFileName(S(cliBase), 0x0100)));
            // Cleared so the second kind starts from no recorded questions.
            form.replaceQuestions.clear();
        }
    }

    void streamTextDump() {
        OpsForm form;
        Trigger(form, "Stream Text Dump");
        QCOMPARE(form.messages, QStringList{"No file loaded."});
        QVERIFY(form.LoadFile(input_));
        form.messages.clear();
        const QString out = NewPath(".txt");
        form.saveAnswers = {out};
        Trigger(form, "Stream Text Dump");
        QVERIFY(WaitForOperations(form));
        QCOMPARE(form.messages, QStringList{"Done"});
        // An empty argument string makes the CLI write the plain dump for comparison.
        QVERIFY(ReadWholeFile(S(out)) == Cli("dump", ""));
    }

    void outputRules() {
        OpsForm form;
        QVERIFY(form.LoadFile(input_));
        // An existing file: the question; Cancel keeps it and runs nothing.
        const QString existing = NewPath();
        WriteWholeFile(S(existing), {7, 7});
        form.replaceAnswer = false;
        form.saveAnswers = {existing};
        // Declining the replace question starts nothing and leaves the 2-byte file as it was.
        Trigger(form, "Stream Text Dump");
        QCOMPARE(
            form.replaceQuestions,
            QStringList{QStringLiteral("The file %1 already exists. Do you want to replace it?")
                            .arg(existing)});
        QVERIFY(!form.Operations()->Busy());
        QVERIFY(ReadWholeFile(S(existing)) == (Bytes{7, 7}));
        form.replaceAnswer = true;
        form.saveAnswers = {existing};
        Trigger(form, "Stream Text Dump");
        QVERIFY(WaitForOperations(form));
        QVERIFY(ReadWholeFile(S(existing)).size() > 1000);

        // Never the input (also through a link), a folder or a device; nothing is asked.
        const QString link = NewPath();
        QVERIFY(QFile::link(input_, link));
        form.replaceQuestions.clear();
        // Four refusals, one per save answer: the input, a symbolic link to it, a folder and a
        // device. Each is an error shown before any replace question.
        form.saveAnswers = {input_, link, QString::fromStdString(dir_.Path()), "/dev/null"};
        for (int i = 0; i < 4; ++i) Trigger(form, "Stream Text Dump");
        QVERIFY(!form.Operations()->Busy());
        QCOMPARE(form.errors.size(), 4);
        QVERIFY(form.errors[0].contains("is the input file"));
        QVERIFY(form.errors[1].contains("is the input file"));
        QVERIFY(form.errors[2].contains("is a folder"));
        QVERIFY(form.errors[3].contains("is not a regular file"));
        QVERIFY(form.replaceQuestions.isEmpty());
    }

    // Each command, held after its first block: the window keeps handling events and scrolling,
    // the processing window shows the run, and Cancel removes the output.
    void cancelHalfWayWhileTheWindowStaysUsable() {
        // Shared with the worker thread through the block hook, hence atomic.
        std::atomic<bool> held{false}, release{false};
        OpsForm form;
        // A failed check must not leave the worker held while the window waits for it.
        const auto releaseOnExit = qScopeGuard([&] { release = true; });
        form.resize(900, 600);
        form.show();
        QVERIFY(form.LoadFile(input_));
        // The hook pauses once per run, at the first positive fraction. held.exchange makes later
        // blocks pass through, and release frees it.
        form.Operations()->SetBlockHook([&](double fraction) {
            if (fraction <= 0.0 || held.exchange(true)) return;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        struct Command {
            QString caption;
            std::optional<QString> text;
        };
        const Command commands[] = {
            {"Extract PIDs", std::nullopt},       {"Extract Program", QString("1")},
            {"Extract PES From PID", "0x0100"},   {"Extract ES From PID", "0x0100"},
            {"Demultiplex To PES", std::nullopt}, {"Demultiplex To ES", std::nullopt},
            {"Stream Text Dump", std::nullopt},
        };
        // Lets Extract PIDs run without its dialog. Text answers are only queued for commands that
        // ask for one.
        form.pidsAnswer = std::vector<uint16_t>{0x0100};
        for (const Command& c : commands) {
            // Reset per command so each run pauses again.
            held = false;
            release = false;
            form.messages.clear();
            const QString out = NewPath();
            form.saveAnswers = {out};
            if (c.text) form.textAnswers = {*c.text};
            Trigger(form, c.caption);
            QVERIFY2(QTest::qWaitFor([&] { return held.load(); }, 10000), qPrintable(c.caption));

            TProcessingForm* processing = form.Operations()->ProcessingForm();
            QVERIFY(processing && processing->isVisible());
            // The processing window's title is the command caption plus " - Processing...".
            QCOMPARE(processing->windowTitle(), c.caption + " - Processing...");
            QVERIFY(processing->Memo1->toPlainText().contains("Input: " + input_));

            // An event posted to the window is handled, and the list scrolls, before the end.
            bool handled = false;
            QMetaObject::invokeMethod(
                &form, [&] { handled = true; }, Qt::QueuedConnection);
            // A queued call on the window is handled while the worker is paused, which proves the
            // GUI thread is not blocked.
            QVERIFY(QTest::qWaitFor([&] { return handled; }, 5000));
            const int64_t top = form.RowOffset(0);
            // Scrolling 50 rows must change the offset of the top row during the run.
            form.ScrollBar1->setValue(form.ScrollBar1->value() + 50);
            QVERIFY(form.RowOffset(0) != top);
            form.repaint();
            // A progress tick replaces "0.00%" with the percentage and the speed.
            QVERIFY(QTest::qWaitFor(
                [&] { return processing->Memo1->toPlainText().contains(" % - "); }, 5000));
            QVERIFY(form.Operations()->Busy());

            // Cancel is pressed while the worker is still held. Releasing afterwards lets the
            // worker see the cancellation at its next block.
            QTest::mouseClick(processing->btnCancel, Qt::LeftButton);
            release = true;
            QVERIFY(WaitForOperations(form));
            QCOMPARE(form.messages, QStringList{"Cancelled. The partial output was removed."});
            QVERIFY2(!FileExists(S(out)), qPrintable(c.caption));
            // Demultiplex commands write per-PID names, so those are checked as well as the base
            // name.
            QVERIFY(!FileExists(DemuxOutputFileName(S(out), 0x0100)));
            // The processing window is gone once the run has ended.
            QVERIFY(!form.Operations()->ProcessingForm());
        }

        // A second command waits for the first and then runs.
        held = false;
        release = false;
        form.messages.clear();
        const QString first = NewPath(), second = NewPath();
        form.saveAnswers = {first, second};
        Trigger(form, "Stream Text Dump");
        QVERIFY(QTest::qWaitFor([&] { return held.load(); }, 10000));
        // The first dump is held, so this one is queued: Waiting counts 1 and the processing
        // window says so.
        Trigger(form, "Stream Text Dump");
        QCOMPARE(form.Operations()->Waiting(), 1);
        QVERIFY(form.Operations()->ProcessingForm()->Memo1->toPlainText().contains(
            "Stream Text Dump waits until this operation ends."));
        release = true;
        QVERIFY(WaitForOperations(form));
        QCOMPARE(form.messages, (QStringList{"Done", "Done"}));
        // Both dumps of the same input must match byte for byte.
        QVERIFY(ReadWholeFile(S(first)) == ReadWholeFile(S(second)));
    }

    // A run that ends while the user answers a dialog tells its end after the dialog closes.
    void endWaitsForAnOpenDialog() {
        std::atomic<bool> held{false}, release{false};
        OpsForm form;
        const auto releaseOnExit = qScopeGuard([&] { release = true; });
        form.show();
        QVERIFY(form.LoadFile(input_));
        form.Operations()->SetBlockHook([&](double fraction) {
            if (fraction <= 0.0 || held.exchange(true)) return;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        form.saveAnswers = {NewPath()};
        Trigger(form, "Stream Text Dump");
        QVERIFY(QTest::qWaitFor([&] { return held.load(); }, 10000));
        // The dialog's modal loop runs while the worker finishes. Its timer releases the worker,
        // waits 500 ms, then records whether the end is still pending.
        QDialog dialog(&form);
        bool deferred = false;
        QTimer::singleShot(0, &dialog, [&] {
            release = true;
            QTest::qWait(500);  // the run ends meanwhile
            // No message yet and still busy means the end is deferred until the dialog closes.
            deferred = form.messages.isEmpty() && form.Operations()->Busy();
            dialog.accept();
        });
        dialog.exec();
        QVERIFY(deferred);
        QVERIFY(WaitForOperations(form));
        // After the dialog closed, the deferred end shows its single message.
        QCOMPARE(form.messages, QStringList{"Done"});
    }

    // Closing the window mid-run cancels the run silently and removes its output.
    void closingTheWindowCancelsTheRun() {
        const QString out = NewPath();
        std::atomic<bool> held{false}, closing{false};
        {
            OpsForm form;
            form.show();
            QVERIFY(form.LoadFile(input_));
            form.Operations()->SetBlockHook([&](double fraction) {
                if (fraction <= 0.0) return;
                held = true;
                while (!closing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            });
            form.saveAnswers = {out};
            Trigger(form, "Stream Text Dump");
            QVERIFY(QTest::qWaitFor([&] { return held.load(); }, 10000));
            closing = true;
            form.close();
            // Closing cancels without any message.
            QVERIFY(form.messages.isEmpty());
        }
        // The output is gone once the form has been destroyed at the end of the scope.
        QVERIFY(!FileExists(S(out)));
    }
};

TESSALY_QTEST_MAIN(OperationsFormTest)
#include "OperationsFormTest.moc"
