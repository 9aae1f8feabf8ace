// The Stream Overview command: one overview window per file, whose PIDs and plot points bring
// the list to their packets.
#include "browser/StreamOverviewForm.h"
#include "browser/TessalyForm.h"
#include "platform/DebugOut.h"

// Needs a file and at least one listed packet. An overview already open for the same file is shown
// and raised; one for another file is closed before a new one is made.
void TTessalyForm::StreamOverview1Click() {
    try {
        if (FFileName.isEmpty() || FTSPacketsCount <= 0) {
            ShowMessage(QStringLiteral("No file loaded."));
            return;
        }
        if (FOverviewForm) {
            if (FOverviewForm->FileName() == FFileName) {
                FOverviewForm->show();
                FOverviewForm->raise();
                FOverviewForm->activateWindow();
                return;
            }
            FOverviewForm->close();
        }
        FOverviewForm = new TStreamOverviewForm(FFileName, this);
        // Each packet the overview requests goes to JumpToPacket, which moves the list to it.
        connect(FOverviewForm, &TStreamOverviewForm::PacketRequested, this,
                &TTessalyForm::JumpToPacket);
        FOverviewForm->show();
        FOverviewForm->activateWindow();
    } catch (...) {
        DebugOut("Error in TForm1.StreamOverview1Click call...");
    }
}

TStreamOverviewForm* TTessalyForm::OverviewForm() const {
    return FOverviewForm;
}
