// The EPG command: one guide window per file.
#include "browser/EpgForm.h"
#include "browser/TessalyForm.h"
#include "platform/DebugOut.h"

// Needs a file name and at least one packet in the list. A guide window already open for the same
// file is shown, raised and activated instead of being made again.
void TTessalyForm::Epg1Click() {
    try {
        if (FFileName.isEmpty() || FTSPacketsCount <= 0) {
            ShowMessage(QStringLiteral("No file loaded."));
            return;
        }
        if (FEpgForm) {
            if (FEpgForm->FileName() == FFileName) {
                FEpgForm->show();
                FEpgForm->raise();
                FEpgForm->activateWindow();
                return;
            }
            // A guide window that belongs to another file is closed before FEpgForm is pointed at
            // a new one for the current file, with this window as its parent.
            FEpgForm->close();
        }
        FEpgForm = new TEpgForm(FFileName, this);
        FEpgForm->show();
        FEpgForm->activateWindow();
    } catch (...) {
        DebugOut("Error in TForm1.Epg1Click call...");
    }
}

TEpgForm* TTessalyForm::EpgForm() const {
    return FEpgForm;
}
