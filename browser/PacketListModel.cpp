/*
 * A table model whose rows are built elsewhere. The window replaces all the rows at once through
 * SetRows. data hands out each cell's text, the row's background and, in the first column only, an
 * icon for the row's worst validation severity.
 */
#include "browser/PacketListModel.h"

#include <QBrush>

#include "validation/ReportListModel.h"

namespace {
// The captions are in column order, and there must be kColumns of them, the size of every row's
// cells.
const char* const kCaptions[PacketListModel::kColumns] = {
    "Offset", "PID", "ES", "PCR", "PTS", "DTS", "PLD", "AF", "CC", "PSI", "INFO"};
}

PacketListModel::PacketListModel(QObject* parent) : QAbstractTableModel(parent) {}

void PacketListModel::SetRows(std::vector<Row> rows) {
    // A full reset tells attached views that every row changed, because the new rows are not
    // related to the old ones.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PacketListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: no item has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PacketListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant PacketListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    // The tool tip repeats the cell's text, so text cut off by a narrow column can still be read.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return row.cells[static_cast<size_t>(index.column())];
    if (role == Qt::BackgroundRole && row.background.isValid()) return QBrush(row.background);
    if (role == Qt::DecorationRole && index.column() == 0 && row.mark != 0)
        return ReportTypeIcon(row.mark);
    return {};
}

QVariant PacketListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kColumns)
        return {};
    return QString::fromLatin1(kCaptions[section]);
}
