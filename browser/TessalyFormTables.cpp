// The Tables command: one tables window per file, whose versions bring the list to their first
// packet.
#include "browser/TablesForm.h"
#include "browser/TessalyForm.h"
#include "platform/DebugOut.h"

// Keeps a single tables window. If one is open for the current file, it is brought to the front.
// One for another file is closed and replaced, and the new window's packet requests move the list
// through JumpToPacket.
void TTessalyForm::Tables1Click() {
    try {
        if (FFileName.isEmpty() || FTSPacketsCount <= 0) {
            ShowMessage(QStringLiteral("No file loaded."));
            return;
        }
        if (FTablesForm) {
            if (FTablesForm->FileName() == FFileName) {
                FTablesForm->show();
                FTablesForm->raise();
                FTablesForm->activateWindow();
                return;
            }
            FTablesForm->close();
        }
        FTablesForm = new TTablesForm(FFileName, this);
        connect(FTablesForm, &TTablesForm::PacketRequested, this, &TTessalyForm::JumpToPacket);
        FTablesForm->show();
        FTablesForm->activateWindow();
    } catch (...) {
        DebugOut("Error in TForm1.Tables1Click call...");
    }
}

// Gives the tables window held by the form, for other code to reach.
TTablesForm* TTessalyForm::TablesForm() const {
    return FTablesForm;
}
