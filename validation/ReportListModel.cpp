/*
 * Holds the messages of a run as a flat five-column table for Qt views. Append and Clear wrap
 * their changes in the model's insert and reset notifications and keep FOffsets parallel to
 * FMessages, one optional packet offset per row, so PacketOffset and data can index both by row.
 * data takes each cell's text from ReportRowCells, and its colour, icon and link styling from the
 * message type and stored offset.
 */
#include "validation/ReportListModel.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "contract/VantorControlInterface.h"
#include "validation/PacketOffsetLink.h"
#include "validation/QVReportExport.h"

namespace {

const char* const kCaptions[ReportListModel::kColumns] = {"#", "Module", "Stream", "Type",
                                                          "Message"};

// Background per severity; any other type gives an invalid colour, which data turns into no brush
// so the view's default stays.
QColor RowColour(int32_t ReportType) {
    switch (ReportType) {
        case kReportInfo:
            return QColor(0xF7, 0xF7, 0xFF);
        case kReportWarning:
            return QColor(0xFF, 0xFF, 0xCC);
        case kReportError:
            return QColor(0xFF, 0xCC, 0xCC);
        default:
            return {};
    }
}

}  // namespace

// Icons come from the application style; an unknown type gives an empty icon.
QIcon ReportTypeIcon(int32_t ReportType) {
    QStyle::StandardPixmap pixmap;
    switch (ReportType) {
        case kReportInfo:
            pixmap = QStyle::SP_MessageBoxInformation;
            break;
        case kReportWarning:
            pixmap = QStyle::SP_MessageBoxWarning;
            break;
        case kReportError:
            pixmap = QStyle::SP_MessageBoxCritical;
            break;
        default:
            return {};
    }
    return QApplication::style()->standardIcon(pixmap);
}

ReportListModel::ReportListModel(QObject* parent) : QAbstractTableModel(parent) {
    // Assumes Info, Warning and Error are consecutive values, the same assumption data makes when
    // it indexes FIcons by ReportType - kReportInfo.
    for (int t = 0; t < 3; ++t) FIcons[t] = ReportTypeIcon(kReportInfo + t);
}

void ReportListModel::Append(std::vector<TReportMessage> messages) {
    // Returning early avoids announcing an insert whose last row would come before its first.
    if (messages.empty()) return;
    const int first = static_cast<int>(FMessages.size());
    // Rows are announced before they are stored; with 3 rows present and 2 appended, rows 3 to 4
    // are inserted.
    beginInsertRows({}, first, first + static_cast<int>(messages.size()) - 1);
    for (TReportMessage& m : messages) {
        // The offset is read from the message text once, on arrival, and stored at the same index
        // as the message.
        FOffsets.push_back(PacketOffsetInMessage(m.ReportMessage));
        FMessages.push_back(std::move(m));
    }
    endInsertRows();
}

void ReportListModel::Clear() {
    beginResetModel();
    FMessages.clear();
    FOffsets.clear();
    endResetModel();
}

std::optional<int64_t> ReportListModel::PacketOffset(int row) const {
    // Out-of-range rows, including negative ones, give no offset.
    if (row < 0 || row >= static_cast<int>(FOffsets.size())) return std::nullopt;
    return FOffsets[static_cast<size_t>(row)];
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
    // Only the root has rows; a valid parent would be a child item, which a flat table has none
    // of.
    return parent.isValid() ? 0 : static_cast<int>(FMessages.size());
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const size_t row = static_cast<size_t>(index.row());
    const TReportMessage& m = FMessages[row];
    // Only the message cell of a message that names a packet is drawn, underlined and hinted as a
    // link.
    const bool link = FOffsets[row].has_value() && index.column() == kMessageColumn;
    switch (role) {
        case Qt::DisplayRole:
            // Numbering starts at 1, as in the text export; all five cells are built and the
            // column picks one.
            return QString::fromStdString(
                ReportRowCells(index.row() + 1, m)[static_cast<size_t>(index.column())]);
        case Qt::BackgroundRole: {
            const QColor colour = RowColour(m.ReportType);
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        case Qt::ForegroundRole:
            if (link) return QBrush(QColor(0x00, 0x33, 0x99));
            // Black text is forced only on rows that got a background colour.
            return RowColour(m.ReportType).isValid() ? QVariant(QBrush(Qt::black)) : QVariant();
        case Qt::FontRole:
            if (link) {
                QFont font;
                font.setUnderline(true);
                return font;
            }
            return {};
        case Qt::DecorationRole:
            // The icon sits in the number column only, and only for the three known severities.
            if (index.column() == 0 && m.ReportType >= kReportInfo && m.ReportType <= kReportError)
                return FIcons[m.ReportType - kReportInfo];
            return {};
        case Qt::ToolTipRole:
            if (link) return tr("Double-click or press Enter to show this packet in the list");
            return {};
        default:
            return {};
    }
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kColumns)
        return {};
    return QString::fromLatin1(kCaptions[section]);
}
