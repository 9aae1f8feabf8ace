// The Validation command and the way back from its messages to the packets they name.
#include <QTableView>

#include "browser/TessalyForm.h"
#include "contract/VantorControlInterface.h"
#include "platform/DebugOut.h"
#include "platform/ModuleFolders.h"
#include "validation/MediaValidationForm.h"

namespace {
// This system's own validator module.
constexpr uint32_t kOfferedModules = 8;

// Beside the program (the build tree), else where the package installs the modules.
QString ModulesFolder() {
    return QString::fromStdString(
        ValidationModulesFolder(ModuleFlagToFileName(static_cast<int32_t>(kOfferedModules))));
}
}  // namespace

void TTessalyForm::Validation1Click() {
    try {
        if (FFileName.isEmpty() || FTSPacketsCount <= 0) {
            ShowMessage(QStringLiteral("No file loaded."));
            return;
        }
        if (FValidationForm) {
            // One window at a time: the open one serves while it runs or validates this file.
            if (FValidationForm->Running() || FValidationForm->FileName() == FFileName) {
                FValidationForm->raise();
                FValidationForm->activateWindow();
                return;
            }
            FValidationForm->close();
        }
        FValidationForm = ShowMediaValidation(ModulesFolder(), FFileName, kOfferedModules,
                                              FSettings.lastUsedModules, this);
        if (!FValidationForm) return;
        connect(FValidationForm, &TMediaValidationForm::Closed, this,
                [this](uint32_t mask) { FSettings.lastUsedModules = mask; });
        connect(FValidationForm, &TMediaValidationForm::PacketRequested, this,
                &TTessalyForm::JumpToPacket);
        connect(FValidationForm, &TMediaValidationForm::PacketsMarked, this,
                &TTessalyForm::SetPacketMarks);
    } catch (...) {
        DebugOut("Error in TForm1.Validation1Click call...");
    }
}

void TTessalyForm::JumpToPacket(const QString& FileName, qint64 Offset) {
    try {
        if (FileName != FFileName && !LoadFile(FileName)) {
            ShowMessage(QStringLiteral("Not valid transport stream"));
            return;
        }
        if (!FFileStream.IsOpen() || Offset < 0 || Offset >= FFileSize) return;
        ShowHit(Offset);
    } catch (...) {
        DebugOut("Error in TForm1.JumpToPacket call...");
    }
}

void TTessalyForm::SetPacketMarks(const QString& FileName, const PacketMarks& Marks) {
    FPacketMarksFile = FileName;
    FPacketMarks = Marks;
    // A mark is a small sign in the offset cell; the row keeps its colour, and the cell widens
    // so that the offset stays whole beside the sign.
    const QSize sign(12, 12);
    ListView1->setIconSize(sign);
    const int wanted =
        ListView1->fontMetrics().horizontalAdvance(QStringLiteral("0x0000000000000000")) +
        sign.width() + 20;
    if (!Marks.empty() && ListView1->columnWidth(0) < wanted) ListView1->setColumnWidth(0, wanted);
    ShowRows();
}

int32_t TTessalyForm::PacketMark(int64_t Offset) const {
    if (FPacketMarks.empty() || FPacketMarksFile != FFileName) return 0;
    const auto found = FPacketMarks.find(Offset);
    return found == FPacketMarks.end() ? 0 : found->second;
}

TMediaValidationForm* TTessalyForm::ValidationForm() const {
    return FValidationForm;
}
