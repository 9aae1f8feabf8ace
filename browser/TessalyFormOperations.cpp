// The Operations menu: each command asks what it needs, then runs the engine off the window's
// thread through the operation runner, and tells the user how it ended.
#include <sys/stat.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "browser/ExtractPIDsForm.h"
#include "browser/OperationRunner.h"
#include "browser/PIDInput.h"
#include "browser/TessalyForm.h"
#include "operations/ExtractPIDs.h"
#include "operations/ExtractProgram.h"
#include "operations/MPEGTSDemultiplexer.h"
#include "operations/PESExtraction.h"
#include "operations/StreamTextDump.h"
#include "platform/DebugOut.h"

namespace {

const QString kNoFileLoaded = QStringLiteral("No file loaded.");
const QString kDone = QStringLiteral("Done");

std::string Std(const QString& text) {
    return text.toStdString();
}

// The work of a run with the user's answer to the replace question.
using Work = std::function<RunResult(const RunOptions&)>;
Work Replacing(bool Overwrite, std::function<RunResult(const RunOptions&)> Run) {
    return [Overwrite, Run = std::move(Run)](const RunOptions& options) {
        // Only overwrite is replaced, with the answer given before the run started; the other
        // options pass through as the runner gave them.
        RunOptions replacing = options;
        replacing.overwrite = Overwrite;
        return Run(replacing);
    };
}

// "Done", then the lines about payload starts taken for PES headers and about the PIDs a
// demultiplexing left out, when there are any.
QString DoneText(const RunResult& Result) {
    QString text = kDone;
    // A note is appended after a blank line only when it is not empty, so a run with neither note
    // shows just Done.
    for (const std::string& note : {PayloadStartNote(Result), Result.leftOut})
        if (!note.empty()) text += QStringLiteral("\n\n") + QString::fromStdString(note);
    return text;
}

}  // namespace

// The dialog itself does not ask about an existing file. ChooseOutputFile and ChooseDemuxBase ask
// once, with their own text.
QString TTessalyForm::ChooseFileToSave() {
    return QFileDialog::getSaveFileName(this, QString(), QString(), QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool TTessalyForm::ConfirmReplace(const QString& text) {
    return QMessageBox::question(this, QStringLiteral("Tessaly"), text,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Returns false when the dialog is cancelled, when CheckOutputPath rejects the path against the
// input file (the error is shown), or when the user declines to replace. Overwrite is true only
// when the chosen file already exists.
bool TTessalyForm::ChooseOutputFile(QString& Output, bool& Overwrite) {
    Output = ChooseFileToSave();
    if (Output.isEmpty()) return false;
    const RunResult check = CheckOutputPath(Std(FFileName), Std(Output), true, true);
    if (check.status != RunStatus::Ok) {
        ShowError(QString::fromStdString(check.message));
        return false;
    }
    Overwrite = QFileInfo::exists(Output);
    return !Overwrite ||
           ConfirmReplace(QStringLiteral("The file %1 already exists. Do you want to replace it?")
                              .arg(Output));
}

bool TTessalyForm::ChooseDemuxBase(QString& Base, bool& Overwrite) {
    Base = ChooseFileToSave();
    if (Base.isEmpty()) return false;
    // The outputs are known only by the PIDs the run meets: every name one of them could take
    // is checked, and the user is asked once for all those that exist.
    int existing = 0;
    // All 8192 PIDs from 0x0000 to 0x1FFF are tried. The loop ends because pid reaches 0x2000,
    // which still fits in uint16_t.
    for (uint16_t pid = 0; pid <= 0x1FFF; ++pid) {
        const std::string name = DemuxOutputFileName(Std(Base), pid);
        struct stat st {};
        // Names that stat cannot find are skipped; only existing files are checked against the
        // input and counted.
        if (::stat(name.c_str(), &st) != 0) continue;
        const RunResult check = CheckOutputPath(Std(FFileName), name, true, true);
        // A single existing name that CheckOutputPath rejects ends the whole choice with its
        // error.
        if (check.status != RunStatus::Ok) {
            ShowError(QString::fromStdString(check.message));
            return false;
        }
        ++existing;
    }
    Overwrite = existing > 0;
    if (!Overwrite) return true;
    // The name made for PID 0, with its last four characters replaced by XXXX, stands for all the
    // outputs in the question.
    const QString pattern = QString::fromStdString(DemuxOutputFileName(Std(Base), 0)).chopped(4) +
                            QStringLiteral("XXXX");
    return ConfirmReplace(QStringLiteral("%1 of the files to write (%2) already exist and would be "
                                         "replaced. Do you want to replace them?")
                              .arg(existing)
                              .arg(pattern));
}

// Hands the caption, input file, output name and work to FOperations. The done callback calls
// Succeeded only for RunStatus::Ok and ReportOperationFailure for every other status. Any
// exception from either is caught and logged.
void TTessalyForm::StartOperation(const QString& Caption, const QString& Output,
                                  std::function<RunResult(const RunOptions&)> Run,
                                  std::function<void(const RunResult&)> Succeeded) {
    OperationRunner::Operation operation;
    operation.caption = Caption;
    operation.input = FFileName;
    operation.output = Output;
    operation.work = std::move(Run);
    operation.done = [this, Succeeded = std::move(Succeeded)](const RunResult& result) {
        try {
            if (result.status == RunStatus::Ok)
                Succeeded(result);
            else
                ReportOperationFailure(result);
        } catch (...) {
            DebugOut("Error in TForm1.OperationDone call...");
        }
    };
    FOperations->Start(std::move(operation));
}

// Ok shows nothing. A cancelled run gets a fixed text, bad input shows the result's message as a
// plain message, and an output failure shows it as an error.
void TTessalyForm::ReportOperationFailure(const RunResult& Result) {
    switch (Result.status) {
        case RunStatus::Ok:
            return;
        case RunStatus::Cancelled:
            ShowMessage(QStringLiteral("Cancelled. The partial output was removed."));
            return;
        case RunStatus::BadInput:
            ShowMessage(QString::fromStdString(Result.message));
            return;
        case RunStatus::OutputFailed:
            ShowError(QString::fromStdString(Result.message));
            return;
    }
}

void TTessalyForm::ExtractPIDs1Click() {
    try {
        // A loaded document and at least one chosen PID are both required before the output dialog
        // appears, so no file is chosen for a run that could not start.
        if (!HasDocument()) {
            ShowMessage(kNoFileLoaded);
            return;
        }
        std::vector<uint16_t> pids;
        if (!ChoosePIDsToExtract(pids)) return;
        if (pids.empty()) {
            ShowMessage(QStringLiteral("You must select at least one PID."));
            return;
        }
        QString output;
        bool overwrite = false;
        if (!ChooseOutputFile(output, overwrite)) return;
        // The names are converted once here. The lambda captures them, and pids, by value, so the
        // work does not read the form's fields while it runs.
        const std::string input = Std(FFileName), out = Std(output);
        StartOperation(
            QStringLiteral("Extract PIDs"), output,
            Replacing(overwrite,
                      [=](const RunOptions& o) { return RunExtractPIDs(input, pids, out, o); }),
            [this, output](const RunResult&) { OpenGeneratedFile(output); });
    } catch (...) {
        DebugOut("Error in TForm1.ExtractPIDs1Click call...");
    }
}

// The setup dialog is offered FSeenPIDs, the PIDs noted so far, and fills PIDs with the chosen
// ones.
bool TTessalyForm::ChoosePIDsToExtract(std::vector<uint16_t>& PIDs) {
    return ExtractPIDsSetup(this, FSeenPIDs, PIDs);
}

void TTessalyForm::Extractprogram1Click() {
    try {
        if (!HasDocument()) {
            ShowMessage(kNoFileLoaded);
            return;
        }
        const std::optional<QString> text =
            AskText(QStringLiteral("Extract program"),
                    QStringLiteral("Enter program number (1-65535)"), QStringLiteral("0"));
        if (!text) return;
        bool ok = false;
        // The default text 0 is below the accepted range, so a number must be typed. For example,
        // 0 or 70000 gets the out-of-range message, while 12a fails toLongLong and gets the
        // invalid message.
        const qlonglong number = text->toLongLong(&ok);
        if (!ok) {
            ShowMessage(*text + QStringLiteral(" is invalid program number."));
            return;
        }
        if (number < 1 || number > 65535) {
            ShowMessage(*text + QStringLiteral(" is out of range."));
            return;
        }
        QString output;
        bool overwrite = false;
        if (!ChooseOutputFile(output, overwrite)) return;
        const std::string input = Std(FFileName), out = Std(output);
        StartOperation(QStringLiteral("Extract Program"), output,
                       Replacing(overwrite,
                                 [=](const RunOptions& o) {
                                     return RunExtractProgram(input, number, out, o);
                                 }),
                       [this, output](const RunResult&) { OpenGeneratedFile(output); });
    } catch (...) {
        DebugOut("Error in TForm1.Extractprogram1Click call...");
    }
}

// Shared by the PES and ES commands. Kind picks the dialog and run captions and is passed on to
// the engine.
void TTessalyForm::ExtractPayloadOfPID(PayloadKind Kind) {
    const bool es = Kind == PayloadKind::ES;
    if (!HasDocument()) {
        ShowMessage(kNoFileLoaded);
        return;
    }
    const std::optional<QString> text =
        AskText(es ? QStringLiteral("Extract ES from PID") : QStringLiteral("Extract PES from PID"),
                QStringLiteral("Enter valid PID (0x0000-0x1FFF)"), QStringLiteral("0x0000"));
    if (!text) return;
    QString message;
    // When ParseTypedPID returns no PID, it has filled message with the reason, which is shown as
    // it stands.
    const std::optional<uint16_t> pid = ParseTypedPID(*text, message);
    if (!pid) {
        ShowMessage(message);
        return;
    }
    // PID 0, PID 0x1FFF and any PID that FBrowser reports as a PMT are refused before the output
    // dialog, each with its own message.
    if (*pid == 0) {
        ShowMessage(QStringLiteral("PAT does not contain ES."));
        return;
    }
    if (*pid == 0x1FFF) {
        ShowMessage(QStringLiteral("Null packets does not contain ES."));
        return;
    }
    if (FBrowser.IsPMT(*pid)) {
        ShowMessage(QStringLiteral("PMT does not contain ES."));
        return;
    }
    QString output;
    bool overwrite = false;
    if (!ChooseOutputFile(output, overwrite)) return;
    const std::string input = Std(FFileName), out = Std(output);
    const uint16_t chosen = *pid;
    StartOperation(
        es ? QStringLiteral("Extract ES From PID") : QStringLiteral("Extract PES From PID"), output,
        Replacing(
            overwrite,
            [=](const RunOptions& o) { return RunExtractPIDPayload(input, chosen, Kind, out, o); }),
        [this](const RunResult& result) { ShowMessage(DoneText(result)); });
}

void TTessalyForm::ExtractPES1Click() {
    try {
        ExtractPayloadOfPID(PayloadKind::PES);
    } catch (...) {
        DebugOut("Error in TForm1.ExtractPES1Click call...");
    }
}

void TTessalyForm::ExtractESfromPID1Click() {
    try {
        ExtractPayloadOfPID(PayloadKind::ES);
    } catch (...) {
        DebugOut("Error in TForm1.ExtractESfromPID1Click call...");
    }
}

// Unlike the other commands, this returns without a message when no document is loaded. The base
// is the output, and ChooseDemuxBase has already asked about every name DemuxOutputFileName can
// make from it.
void TTessalyForm::DemultiplexTo(PayloadKind Kind) {
    if (!HasDocument()) return;
    QString base;
    bool overwrite = false;
    if (!ChooseDemuxBase(base, overwrite)) return;
    const std::string input = Std(FFileName), out = Std(base);
    StartOperation(
        Kind == PayloadKind::ES ? QStringLiteral("Demultiplex To ES")
                                : QStringLiteral("Demultiplex To PES"),
        base,
        Replacing(overwrite,
                  [=](const RunOptions& o) { return RunDemultiplex(input, Kind, out, o); }),
        [this](const RunResult& result) { ShowMessage(DoneText(result)); });
}

void TTessalyForm::Demux1Click() {
    try {
        // The wrapper catches what DemultiplexTo throws, so the menu handler lets no exception
        // out.
        DemultiplexTo(PayloadKind::PES);
    } catch (...) {
        DebugOut("Error in TForm1.Demux1Click call...");
    }
}

void TTessalyForm::DemultiplextoES1Click() {
    try {
        // Same as Demux1Click, with ES as the payload kind.
        DemultiplexTo(PayloadKind::ES);
    } catch (...) {
        DebugOut("Error in TForm1.DemultiplextoES1Click call...");
    }
}

void TTessalyForm::StreamTextDump1Click() {
    try {
        // Tests FTSPacketsCount == 0 rather than HasDocument, so an empty visible list also gets
        // the no-file message.
        if (FFileName.isEmpty() || FTSPacketsCount == 0) {
            ShowMessage(kNoFileLoaded);
            return;
        }
        QString output;
        bool overwrite = false;
        if (!ChooseOutputFile(output, overwrite)) return;
        const std::string input = Std(FFileName), out = Std(output);
        StartOperation(
            QStringLiteral("Stream Text Dump"), output,
            Replacing(overwrite,
                      [=](const RunOptions& o) { return RunStreamTextDump(input, out, o); }),
            [this](const RunResult&) { ShowMessage(kDone); });
    } catch (...) {
        DebugOut("Error in TForm1.StreamTextDump1Click call...");
    }
}
