// The tool windows of the open capture: Stream Overview, Tables and EPG, one of each per file;
// the overview's and the tables' packets bring the list to them.
#include "browser/EpgForm.h"
#include "browser/StreamOverviewForm.h"
#include "browser/TablesForm.h"
#include "browser/TessalyForm.h"
#include "platform/DebugOut.h"

// Shared guard of the tool commands: true only with a file name and at least one packet; otherwise
// it shows "No file loaded." and gives false.
bool TTessalyForm::ToolWindowAllowed() {
    if (!FFileName.isEmpty() && FTSPacketsCount > 0) return true;
    ShowMessage(QStringLiteral("No file loaded."));
    return false;
}

void TTessalyForm::StreamOverview1Click() {
    try {
        if (!ToolWindowAllowed()) return;
        // Show gets the file name and a factory. The factory builds the window and connects its
        // packet requests to JumpToPacket, so a chosen packet moves the list.
        FOverviewForm.Show(FFileName, [this] {
            auto* window = new TStreamOverviewForm(FFileName, this);
            connect(window, &TStreamOverviewForm::PacketRequested, this,
                    &TTessalyForm::JumpToPacket);
            return window;
        });
    } catch (...) {
        DebugOut("Error in TForm1.StreamOverview1Click call...");
    }
}

void TTessalyForm::Tables1Click() {
    try {
        if (!ToolWindowAllowed()) return;
        FTablesForm.Show(FFileName, [this] {
            auto* window = new TTablesForm(FFileName, this);
            connect(window, &TTablesForm::PacketRequested, this, &TTessalyForm::JumpToPacket);
            return window;
        });
    } catch (...) {
        DebugOut("Error in TForm1.Tables1Click call...");
    }
}

void TTessalyForm::Epg1Click() {
    try {
        if (!ToolWindowAllowed()) return;
        // The EPG window's factory connects no signal to the form, so it cannot move the list.
        FEpgForm.Show(FFileName, [this] { return new TEpgForm(FFileName, this); });
    } catch (...) {
        DebugOut("Error in TForm1.Epg1Click call...");
    }
}

// Each getter gives the window its holder currently keeps, through Get.
TStreamOverviewForm* TTessalyForm::OverviewForm() const {
    return FOverviewForm.Get();
}

TTablesForm* TTessalyForm::TablesForm() const {
    return FTablesForm.Get();
}

TEpgForm* TTessalyForm::EpgForm() const {
    return FEpgForm.Get();
}
