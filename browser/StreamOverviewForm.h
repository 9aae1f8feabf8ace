#pragma once
// The "Stream Overview" window: scans the open file off the window's thread and shows its
// programs with their PIDs as a tree, the PIDs' figures as a sortable table (both filling while
// the scan runs) and, once it is done, the plots. Double-clicking a PID, or clicking a point of a
// plot, asks the browser for that packet.
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "analysis/StreamOverview.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class QTreeWidget;

class TStreamOverviewForm : public QWidget {
    Q_OBJECT
  public:
    explicit TStreamOverviewForm(const QString& FileName, QWidget* parent = nullptr);
    ~TStreamOverviewForm() override;

    const QString& FileName() const { return FFileName; }
    bool Running() const { return FRunning; }
    const StreamOverview& Overview() const { return FOverview; }
    QTreeWidget* Tree() const { return FTree; }
    QTableView* Table() const { return FTable; }
    QTabWidget* Tabs() const { return FTabs; }

  signals:
    void PacketRequested(const QString& FileName, qint64 Offset);
    void Finished();

  public slots:
    void Cancel();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Start();
    void ShowOverview(const StreamOverview& Overview);
    void ScanDone(int Status, const QString& Message);
    void RequestPid(uint32_t PID);
    void FillTree(const StreamOverview& Overview);
    void FillTable(const StreamOverview& Overview);
    void AddCharts();
    void StopScan();

    QString FFileName;
    StreamOverview FOverview;
    QLabel* FStatus = nullptr;
    QProgressBar* FProgress = nullptr;
    QPushButton* FCancel = nullptr;
    QTabWidget* FTabs = nullptr;
    QTreeWidget* FTree = nullptr;
    QTableView* FTable = nullptr;
    QStandardItemModel* FModel = nullptr;
    QSortFilterProxyModel* FSorted = nullptr;
    std::atomic<bool> FCancelFlag{false};
    std::thread FThread;
    bool FRunning = false;
};
