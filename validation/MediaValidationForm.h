#pragma once
// The validation window: loads the validator modules that lie beside the program, runs the
// checked ones over one file, lists their messages with counters per severity and saves them as
// a report. It is modeless, so that a message naming a packet can bring the browser to it while
// the report stays open.
#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "contract/VantorControlInterface.h"
#include "validation/PacketOffsetLink.h"
#include "validation/QVReportExport.h"
#include "validation/ReportCollector.h"
#include "validation/VantorModule.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;
class ReportListModel;

class TMediaValidationForm : public QDialog {
    Q_OBJECT
  public:
    explicit TMediaValidationForm(QWidget* parent = nullptr);
    ~TMediaValidationForm() override;

    // What the window validates and with which modules; before LoadValidationModules.
    void Setup(const QString& ValidationModulesFolder, const QString& FileName,
               uint32_t ModulesFlags, uint32_t LastUsedModulesMask);
    bool LoadValidationModules();
    bool LoadValidationModule(int32_t Flag);
    // Computes the last-used mask from the check marks, then releases every module.
    void UnloadValidationModules();
    void ClearReports();
    // Lists the messages that arrived since the last call and counts them.
    void VisualizeReports();
    // Writes every collected message to `Path` in `Format`; S_OK or E_FAIL.
    HRESULT SaveReport(ReportFormat Format, const QString& Path);
    // Why the last SaveReport failed (a full disk...), for the user; empty after a success.
    const QString& SaveReportError() const { return FSaveReportError; }

    const QString& FileName() const { return FFileName; }
    bool Running() const { return FRunning; }
    uint32_t LastUsedModulesMask() const { return FLastUsedModulesMask; }
    int ModulesCount() const { return static_cast<int>(FValidationModulesList.size()); }
    const std::vector<TReportMessage>& Reports() const;

    QTableView* lvReport = nullptr;
    QListWidget* clbValidationModules = nullptr;
    QPushButton* btnSettings = nullptr;
    QLineEdit* edInfos = nullptr;
    QLineEdit* edWarnings = nullptr;
    QLineEdit* edErrors = nullptr;
    QPushButton* btnStartValidation = nullptr;
    QPushButton* btnStoptValidation = nullptr;
    QPushButton* btnSaveReport = nullptr;
    QLabel* lbPorgress = nullptr;
    QProgressBar* prbProgress = nullptr;
    QPushButton* btnClose = nullptr;

  public slots:
    void btnStartValidationClick();
    void btnStoptValidationClick();
    void btnSaveReportClick();
    void btnSettingsClick();
    // Asks the browser for the packet that the message of `row` names.
    void lvReportActivate(int row);

  signals:
    void PacketRequested(const QString& FileName, qint64 Offset);
    // After a run: the packets that its Warnings and Errors name.
    void PacketsMarked(const QString& FileName, const PacketMarks& Marks);
    // The window closed; the caller keeps the mask for the next window.
    void Closed(uint32_t LastUsedModulesMask);

  protected:
    // User dialogs, replaceable so that tests can answer them.
    virtual void ShowMessage(const QString& text);
    virtual bool Confirm(const QString& text);
    // The report file chosen in the save dialog, proposed `proposed`; empty when cancelled.
    virtual QString ChooseReportFile(const QString& proposed);
    // The save dialog, with its check box "Open the report when it is saved" (on by default).
    std::unique_ptr<QFileDialog> MakeReportDialog(const QString& proposed);
    // Whether a saved report is opened in the desktop's application for its type.
    bool FOpenSavedReport = true;
    // Opens a saved report with the desktop's application for its type.
    virtual void OpenReport(const QString& path);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct TValidationModule {
        QString FValidationModuleFileName;
        TVantorModule Module;
    };

    void BuildControls();
    void FormShow();
    void FormClose();
    void SetRunning(bool running);
    void ShowCounters();
    void ShowProgress(double progress, const QString& tail = {});

    // The sink outlives the modules that hold it.
    TReportCollector FReportCollector;
    std::vector<std::unique_ptr<TValidationModule>> FValidationModulesList;
    ReportListModel* FReports = nullptr;
    QString FValidationModulesFolder;
    QString FFileName;
    uint32_t FModulesFlags = 0;
    uint32_t FLastUsedModulesMask = 0xFFFFFFFFu;
    int32_t FInfosCount = 0;
    int32_t FWarningsCount = 0;
    int32_t FErrorsCount = 0;
    bool FStopping = false;
    bool FRunning = false;
    bool FShown = false;
    bool FClosed = false;

  private:
    QString FSaveReportError;
};

// Opens the validation window for `FileName` beside `Parent`; it deletes itself when closed.
// Null when it could not be made.
TMediaValidationForm* ShowMediaValidation(const QString& ValidationModulesFolder,
                                          const QString& FileName, uint32_t ModulesFlags,
                                          uint32_t LastUsedModulesMask, QWidget* Parent);
