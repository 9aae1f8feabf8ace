#pragma once
// The rows of the validation window's report list: every message of the run, appended as it
// arrives, drawn by severity; messages that name a packet read as links.
#include <QAbstractTableModel>
#include <QIcon>
#include <optional>
#include <vector>

#include "validation/ReportMessage.h"

class ReportListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumns = 5;
    static constexpr int kMessageColumn = 4;

    explicit ReportListModel(QObject* parent = nullptr);

    void Append(std::vector<TReportMessage> messages);
    void Clear();
    const std::vector<TReportMessage>& Messages() const { return FMessages; }
    // The packet the message of `row` names, if any.
    std::optional<int64_t> PacketOffset(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<TReportMessage> FMessages;
    std::vector<std::optional<int64_t>> FOffsets;
    QIcon FIcons[3];  // Info, Warning, Error
};

// The severity marks shared by the report list and the packet list.
QIcon ReportTypeIcon(int32_t ReportType);
