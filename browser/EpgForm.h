#pragma once
// The "EPG" window: scans the open file off the window's thread for its programme guide and
// draws it as a grid of services over time; the selected event's start, duration, running
// status, genre, texts and components are shown below. Hour and Day zoom the time axis.
#include <QWidget>
#include <atomic>
#include <thread>

#include "analysis/Epg.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TEpgGrid;

class TEpgForm : public QWidget {
    Q_OBJECT
  public:
    explicit TEpgForm(const QString& FileName, QWidget* parent = nullptr);
    ~TEpgForm() override;

    const QString& FileName() const { return FFileName; }
    bool Running() const { return FRunning; }
    const Epg& Guide() const { return FGuide; }
    TEpgGrid* Grid() const { return FGrid; }
    QPlainTextEdit* Details() const { return FDetails; }

    static constexpr double kHourZoom = 240;  // pixels per hour
    static constexpr double kDayZoom = 40;

  signals:
    void Finished();

  public slots:
    void Cancel();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Start();
    void ScanDone(int Status, const QString& Message);
    void ShowEvent(int Service, int Event);
    void StopScan();

    QString FFileName;
    Epg FGuide;
    QLabel* FStatus = nullptr;
    QProgressBar* FProgress = nullptr;
    QPushButton* FCancel = nullptr;
    QScrollArea* FScroll = nullptr;
    TEpgGrid* FGrid = nullptr;
    QPlainTextEdit* FDetails = nullptr;
    std::atomic<bool> FCancelFlag{false};
    std::thread FThread;
    bool FRunning = false;
};
