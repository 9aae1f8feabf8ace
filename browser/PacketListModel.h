#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// The packet list's rows: only those that fit on screen, filled by the window on every refresh.
class PacketListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumns = 11;
    struct Row {
        std::array<QString, kColumns> cells;
        QColor background;  // invalid: the list's own background
        int32_t mark = 0;   // worst severity of the validation messages naming the packet
    };

    explicit PacketListModel(QObject* parent = nullptr);

    void SetRows(std::vector<Row> rows);
    const std::vector<Row>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<Row> rows_;
};
