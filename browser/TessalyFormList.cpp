// The packet list: rows of the visible packets, keys, wheel, scroll bar and copy.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <algorithm>

#include "browse/PacketSearch.h"
#include "browser/FieldTreeModel.h"
#include "browser/PacketListModel.h"
#include "browser/StatusTexts.h"
#include "browser/TessalyForm.h"
#include "platform/DebugOut.h"

namespace {

// Shows the hourglass for the lifetime of the object, whatever path leaves the scope.
class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// How far ahead the list looks for the next packet where it finds none.
constexpr int64_t kNextPacketWindow = int64_t{16} << 20;

}  // namespace

int TTessalyForm::VisibleRowCount() const {
    const int rowHeight = std::max(1, ListView1->verticalHeader()->defaultSectionSize());
    const int rows = ListView1->viewport()->height() / rowHeight;
    return std::clamp(rows, 1, kRefreshPackets);
}

void TTessalyForm::RefreshPosition(int64_t Position) {
    if (!FFileStream.IsOpen()) return;
    CriticalSectionGuard lock(FTSPacketsLock);
    try {
        FRowsCount = VisibleRowCount();
        // Another program may have cut the file: no read goes past its new end.
        const int64_t known = FFileSize;
        FollowFileSize();
        if (FFileSize < known) Position = std::min(Position, LastPagePosition());
        ScrollBar1->setPageStep(static_cast<int>(
            std::min<int64_t>(FRowsCount / FScroll.PacketsPerStep() + 1, INT_MAX)));
        const int32_t made = FBrowser.RefreshPosition(Position, FRowsCount, FTSPackets.data(),
                                                      FListViewGrayMarkIndex);
        // No packet here (zeros of a sparse or damaged file): an empty list rather than the
        // rows of another place, and where the next packet is.
        FTSPacketsCount = std::max(made, 0);
        if (ShowReadFailure()) {
            // A bad sector's note wins over the others; it stays until the next refresh.
        } else if (made > 0) {
            ShowNote(FFileNote);
        } else {
            const auto next = FindNextPacketStart(
                FFileStream, FPacketLen, std::max<int64_t>(0, Position), kNextPacketWindow);
            const int64_t at = next.value_or(-1);
            ShowNote(NoPacketStatusText(Position, (at - FStartJunkLen) / FPacketLen, at,
                                        kNextPacketWindow));
        }
    } catch (...) {
        DebugOut("Error in TForm1.RefreshPosition call...");
    }
    ShowRows();
}

void TTessalyForm::ShowRows() {
    const int selected = SelectedRow();
    std::vector<PacketListModel::Row> rows(static_cast<size_t>(FTSPacketsCount));
    RowCells cells;
    for (int i = 0; i < FTSPacketsCount; ++i) {
        RowCellTexts(FTSPackets[static_cast<size_t>(i)], cells);
        auto& row = rows[static_cast<size_t>(i)];
        for (int c = 0; c < kRowColumnCount; ++c)
            row.cells[static_cast<size_t>(c)] = FromUtf8(cells[static_cast<size_t>(c)]);
        if (const auto colour = RowBackground(cells, i, FListViewGrayMarkIndex))
            row.background = QColor(colour->red, colour->green, colour->blue);
        row.mark = PacketMark(FTSPackets[static_cast<size_t>(i)].Offset);
    }
    FListModel->SetRows(std::move(rows));
    // The selection stays on its row; rows after an empty list start selected at the top.
    SelectRow(selected >= 0 ? std::min(selected, FTSPacketsCount - 1) : 0);
    // The tree always shows the selected row's packet, and nothing when no row is there.
    const int now = SelectedRow();
    if (now < 0 && FTSPacketsCount == 0) {
        FTreeModel->Clear();
        FTreeOffset = -1;
    } else if (now >= 0 && RowOffset(now) != FTreeOffset) {
        RefreshTSPacket(RowOffset(now));
    }
    ShowSelectionStatus();
}

// Home and End select the first or the last packet of the file and keep the columns in place
// (the view itself would move sideways to the first or last column).
bool TTessalyForm::HomeOrEnd(int key) {
    if (key != Qt::Key_Home && key != Qt::Key_End) return false;
    if (!FFileStream.IsOpen()) return true;
    if (SelectedRow() < 0 && FTSPacketsCount > 0) SelectRow(0);
    ListView1KeyDown(key);
    SelectRow(key == Qt::Key_Home ? 0 : FTSPacketsCount - 1);
    ListView1->horizontalScrollBar()->setValue(0);
    RefreshSelectedPacket();
    ShowSelectionStatus();
    return true;
}

int64_t TTessalyForm::RowOffset(int row) const {
    if (row < 0 || row >= FTSPacketsCount) return -1;
    return FTSPackets[static_cast<size_t>(row)].Offset;
}

int TTessalyForm::SelectedRow() const {
    const QModelIndex current = ListView1->currentIndex();
    if (!current.isValid() || !ListView1->selectionModel()->isRowSelected(current.row(), {}))
        return -1;
    return current.row();
}

void TTessalyForm::SelectRow(int row) {
    if (row < 0 || row >= FListModel->rowCount()) return;
    ListView1->setCurrentIndex(FListModel->index(row, 0));
    ListView1->selectRow(row);
}

void TTessalyForm::SetScrollPosition(int64_t packet) {
    FInnerRefresh = true;
    ScrollBar1->setValue(FScroll.ToScroll(packet));
    FInnerRefresh = false;
}

void TTessalyForm::JumpToScroll(int scroll) {
    WaitCursor wait;
    SetScrollPosition(FScroll.ToPacket(scroll));
    const int64_t position = FScroll.ToPacket(scroll) * FPacketLen;
    RefreshPosition(position);
    FCurrentPosition = position;
}

// Returns true when the key was handled here and the view must not move its selection.
bool TTessalyForm::ListView1KeyDown(int key) {
    try {
        // Without a selected row (a list left empty by a stretch without packets) the page keys,
        // Home and End still move; Up and Down need a row.
        const int selected = SelectedRow();
        if (!FFileStream.IsOpen()) return false;
        const int64_t L = FPacketLen;
        switch (key) {
            case Qt::Key_Up:
                if (selected == 0) {
                    FCurrentPosition = std::max<int64_t>(0, FCurrentPosition - L);
                    RefreshPosition(FCurrentPosition);
                    SetScrollPosition(FCurrentPosition / L);
                }
                break;
            case Qt::Key_Down:
                if (selected == FTSPacketsCount - 1 && FTSPacketsCount == FRowsCount) {
                    // Moves only while a packet follows the last row, so the rows never jump back.
                    const int64_t last = RowOffset(FTSPacketsCount - 1);
                    if (last + L + kTransportPacketSize <= FFileSize) {
                        FCurrentPosition = std::min(FCurrentPosition + L, FFileSize - L);
                        RefreshPosition(FCurrentPosition);
                        SetScrollPosition(FCurrentPosition / L);
                        if (FTSPacketsCount < FRowsCount) SelectRow(FTSPacketsCount - 1);
                    }
                }
                break;
            case Qt::Key_PageUp:
                JumpToScroll(std::max(0, ScrollBar1->value() - ScrollBar1->pageStep()));
                break;
            case Qt::Key_PageDown:
                JumpToScroll(static_cast<int>(std::min<int64_t>(
                    ScrollBar1->maximum(), int64_t{ScrollBar1->value()} + ScrollBar1->pageStep())));
                break;
            case Qt::Key_Home:
                JumpToScroll(0);
                break;
            case Qt::Key_End: {
                WaitCursor wait;
                SetScrollPosition(FPacketCount - 1);
                const int64_t position =
                    std::max<int64_t>(0, (FPacketCount - 1) * L - L * (FRowsCount - 2));
                RefreshPosition(position);
                FCurrentPosition = position;
                break;
            }
            default:
                break;
        }
        if (FMustUpdate) {
            FMustUpdate = false;
            RefreshSelectedPacket();
        }
    } catch (...) {
        DebugOut("Error in TForm1.ListView1KeyDown call...");
    }
    return false;
}

void TTessalyForm::ListView1KeyUp() {
    try {
        RefreshSelectedPacket();
    } catch (...) {
        DebugOut("Error in TForm1.ListView1KeyUp call...");
    }
}

void TTessalyForm::ListView1Wheel(int delta) {
    // A wheel step is an Up or Down key on the list, so the selection follows the stream.
    const int key = delta > 0 ? Qt::Key_Up : Qt::Key_Down;
    const int selected = SelectedRow();
    if (selected >= 0) {
        if (key == Qt::Key_Up && selected == 0) FMustUpdate = true;
        if (key == Qt::Key_Down && selected == FTSPacketsCount - 1) FMustUpdate = true;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(ListView1, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(ListView1, &release);
}

void TTessalyForm::MyScrollMouseDown() {
    try {
        if (FInnerRefresh || !FFileStream.IsOpen() || FPacketLen <= 0) return;
        WaitCursor wait;
        int64_t position = FScroll.ToPacket(ScrollBar1->value()) * FPacketLen + FStartJunkLen;
        position = std::max<int64_t>(0, std::min(position, FFileSize - 3 * int64_t{FPacketLen}));
        RefreshPosition(position);
        FCurrentPosition = position;
    } catch (...) {
        DebugOut("Error in TForm1.MyScrollMouseDown call...");
    }
}

// On a small screen the tree keeps a usable width and the bottom panes no more than a quarter
// of the height; a user's own splitter positions are kept otherwise.
void TTessalyForm::KeepPanesUsable() {
    const QList<int> across = Splitter1->sizes();
    const int width = across.value(0) + across.value(1);
    const int treeWidth = std::min(360, width * 2 / 5);
    if (width > 0 && across.value(1) < treeWidth)
        Splitter1->setSizes({width - treeWidth, treeWidth});
    const QList<int> down = FVertical->sizes();
    const int height = down.value(0) + down.value(1);
    const int bottom = std::min(210, height / 4);
    if (height > 0 && down.value(1) > bottom) FVertical->setSizes({height - bottom, bottom});
}

void TTessalyForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    try {
        // After the panes took their new sizes.
        QMetaObject::invokeMethod(
            this, [this] { KeepPanesUsable(); }, Qt::QueuedConnection);
        if (FFileStream.IsOpen() && VisibleRowCount() != FRowsCount)
            RefreshPosition(FCurrentPosition);
    } catch (...) {
        DebugOut("Error in TForm1.FormResize call...");
    }
}

QString TTessalyForm::ListText() const {
    std::string text;
    RowCells cells;
    for (int i = 0; i < FTSPacketsCount; ++i) {
        RowCellTexts(FTSPackets[static_cast<size_t>(i)], cells);
        text += RowCopyLine(cells, "\r\n");
    }
    return FromUtf8(text);
}

void TTessalyForm::Copy1Click() {
    QGuiApplication::clipboard()->setText(ListText());
}
