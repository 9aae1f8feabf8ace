// The detail tree of the selected packet.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTableView>
#include <QTreeView>

#include "browser/FieldTreeModel.h"
#include "browser/HexView.h"
#include "browser/StatusTexts.h"
#include "browser/TessalyForm.h"
#include "core/NameTables.h"
#include "platform/DebugOut.h"

bool TTessalyForm::RefreshTSPacket(int64_t Offset) {
    try {
        if (!FFileStream.IsOpen()) return false;
        // The table code of the row showing this packet; the last of several matches.
        int32_t tableCode = kTableNone;
        for (int i = 0; i < FTSPacketsCount; ++i)
            if (FTSPackets[static_cast<size_t>(i)].Offset == Offset)
                tableCode = FTSPackets[static_cast<size_t>(i)].TableID;
        FieldTree tree;
        tree.SetNotes(true);
        const bool built = FBrowser.RefreshTSPacket(Offset, tableCode, tree);
        if (ShowReadFailure()) {
            // Not the previous packet's tree under this row.
            FTreeModel->Clear();
            FTreeOffset = -1;
            return false;
        }
        if (tree.Count() == 0) {
            // Not there (the file got shorter): nothing of another packet, and why.
            FTreeModel->Clear();
            FTreeOffset = -1;
            if (FHexView) FHexView->ClearSelection();
            FStatusNote->setText(PacketGoneStatusText(Offset, FBrowser.FileStream().Size));
            return false;
        }
        ShowPacketInHexView(Offset);
        FTreeModel->SetTree(std::move(tree));
        FTreeOffset = Offset;
        TreeView1->expandAll();
        TreeView1->setCurrentIndex(FTreeModel->index(0, 0));
        return built;
    } catch (...) {
        DebugOut("Error in TForm1.RefreshTSPacket call...");
        return false;
    }
}

void TTessalyForm::RefreshSelectedPacket() {
    const int row = SelectedRow();
    if (row >= 0) RefreshTSPacket(RowOffset(row));
}

QString TTessalyForm::TreeText() const {
    // The flat text with Windows line ends, as other tools paste it.
    const std::string text = FTreeModel->Tree().ToText("");
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TTessalyForm::Copy2Click() {
    QGuiApplication::clipboard()->setText(TreeText());
}
