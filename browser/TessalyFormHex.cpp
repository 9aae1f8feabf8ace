// The hex view pane, its links with the detail tree, and hex edit.
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeView>
#include <algorithm>

#include "browser/FieldTreeModel.h"
#include "browser/HexEditForm.h"
#include "browser/HexView.h"
#include "browser/StatusTexts.h"
#include "browser/TessalyForm.h"
#include "platform/DebugOut.h"

namespace {
// Shown when the file cannot be opened for reading and writing, followed by the stream's own error
// text on the next line.
const QString kLockedForWriting =
    QStringLiteral("File is locked for writing by another application.");
}  // namespace

// Each call makes a fresh hex view over Memo1 and ScrollBar2 for the current file and replaces any
// earlier one. Its byte clicks go to HexByteClicked, so a click in the hex pane picks the matching
// tree node.
void TTessalyForm::OpenHexView() {
    FHexView = std::make_unique<THexView>();
    FHexView->Init(Memo1, ScrollBar2);
    FHexView->OpenFile(FFileName);
    connect(FHexView.get(), &THexView::ByteClicked, this, &TTessalyForm::HexByteClicked);
}

void TTessalyForm::ShowPacketInHexView(int64_t Offset) {
    if (!FHexView) return;
    // A 192-byte packet starts with its arrival stamp, 4 bytes before its sync byte.
    const int64_t start = std::max<int64_t>(0, Offset - PacketLead(FPacketLen));
    FHexView->RefreshFileData(start);
    FHexView->SetSelection(start, FPacketLen);
}

// The selected node's bytes over the packet's; the packet node itself adds nothing.
void TTessalyForm::TreeNodeSelected(const QModelIndex& index) {
    if (!FHexView) return;
    const FieldTree& tree = FTreeModel->Tree();
    const FieldTree::Node node = FTreeModel->NodeOf(index);
    // The top node and its direct children count as the packet itself, so they get an empty
    // FieldByteRange.
    const bool packet = node == FieldTree::kTop || tree.Parent(node) == FieldTree::kTop;
    const FieldByteRange range = packet ? FieldByteRange{} : tree.Range(node);
    FHexView->SetFieldSelection(range.offset, range.length);
}

void TTessalyForm::HexByteClicked(int64_t offset) {
    // Maps a clicked file offset to the tree node that holds it. kTop means no field covers that
    // byte, and the tree selection is left as it was.
    const FieldTree::Node node = FTreeModel->Tree().NodeAt(offset);
    if (node != FieldTree::kTop) TreeView1->setCurrentIndex(FTreeModel->IndexOf(node));
}

void TTessalyForm::EnableHexEdit(bool enabled) {
    if (QAction* menu = ActionByText(QStringLiteral("Hex Edit"))) menu->setEnabled(enabled);
    if (FHexEditPopup) FHexEditPopup->setEnabled(enabled);
}

// Edits size bytes at offset in the stream the caller already opened. A false result makes
// HexEdit1Click skip its refresh.
bool TTessalyForm::RunHexEdit(File& stream, int64_t offset, int64_t size) {
    return EditFile(&stream, QString(), offset, size, this);
}

void TTessalyForm::HexEdit1Click() {
    try {
        if (FFileName.isEmpty() || !FileExists(FFileName.toStdString())) return;
        File stream;
        if (!stream.Open(FFileName.toStdString(), File::Mode::ReadWrite)) {
            ShowMessage(kLockedForWriting + QLatin1Char('\n') +
                        QString::fromStdString(stream.LastError()));
            return;
        }
        // The edit covers the selected row's packet, FPacketLen bytes from its offset. Without a
        // selected row the file is opened but nothing is edited.
        const int row = SelectedRow();
        if (row < 0) return;
        if (!RunHexEdit(stream, RowOffset(row), FPacketLen)) return;
        // After an edit, the list, hex pane and tree are cleared and rebuilt from the file so they
        // show the new bytes, and the same row is selected again.
        RefreshPosition(FCurrentPosition);
        ListView1->viewport()->update();
        Memo1->clear();
        FTreeModel->Clear();
        SelectRow(row);
        RefreshTSPacket(RowOffset(row));
    } catch (...) {
        DebugOut("Error in TForm1.HexEdit1Click call...");
    }
}
