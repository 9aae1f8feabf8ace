#pragma once
// The "Tables" window: scans the open file off the window's thread and lists every table by
// PID, sub-table and version (filling while the scan runs), with the repetition figures and,
// for splice information, each cue's splice time and pre-roll. Selecting a version shows the
// whole decoded table, every section of it; Enter (or "Go to First Packet") asks the browser
// for the version's first packet. The filter box keeps the rows whose PID, table name or
// extension (service, transport stream, ...) holds its text.
#include <QWidget>
#include <atomic>
#include <map>
#include <thread>

#include "analysis/TableInventory.h"
#include "core/TSFileStream.h"
#include "platform/File.h"

class FieldTreeModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

// A cue arriving less than this before its splice time is marked late.
inline constexpr double kShortPrerollSeconds = 4.0;

class TTablesForm : public QWidget {
    Q_OBJECT
  public:
    explicit TTablesForm(const QString& FileName, QWidget* parent = nullptr);
    ~TTablesForm() override;

    const QString& FileName() const { return FFileName; }
    bool Running() const { return FRunning; }
    const TableInventory& Inventory() const { return FInventory; }
    QTreeWidget* List() const { return FList; }
    QTreeView* Content() const { return FContent; }
    QLineEdit* Filter() const { return FFilter; }
    QPlainTextEdit* Figures() const { return FFigures; }

  signals:
    void PacketRequested(const QString& FileName, qint64 Offset);
    void Finished();

  public slots:
    void Cancel();
    // Asks the browser for the first packet of the selected version.
    void GoToFirstPacket();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Start();
    void Show(const TableInventory& Inventory);
    void ScanDone(int Status, const QString& Message);
    void ApplyFilter();
    void ShowVersion(QTreeWidgetItem* Item);
    void StopScan();
    const TableVersion* VersionOf(QTreeWidgetItem* Item, const SubTable** Table) const;

    QString FFileName;
    TableInventory FInventory;
    // The SDT's service names by service_id, known once the scan is done: they name the PMT and
    // EIT rows, and the filter finds them.
    std::map<uint16_t, QString> FServiceNames;
    File FFile;
    TSFileStream FStream;
    QLabel* FStatus = nullptr;
    QProgressBar* FProgress = nullptr;
    QPushButton* FCancel = nullptr;
    QLineEdit* FFilter = nullptr;
    QTreeWidget* FList = nullptr;
    QTreeView* FContent = nullptr;
    FieldTreeModel* FContentModel = nullptr;
    QPlainTextEdit* FFigures = nullptr;
    QPushButton* FGoTo = nullptr;
    std::atomic<bool> FCancelFlag{false};
    std::thread FThread;
    bool FRunning = false;
};
