/*
 * Dialog that runs validation modules over one media file and shows what they report. The modules
 * are loaded from a folder, one per flag bit, and each reports into a shared collector.
 * VisualizeReports drains that collector into the table model and the info, warning and error
 * counters while a run polls progress between UI events. Once a run ends, the marked packets are
 * sent out, and the collected list can be saved through an exporter chosen by file extension.
 * ShowMediaValidation sets the order: build, Setup, LoadValidationModules, show, with the check
 * list filled on the first show. Closing is refused during a run, and on close the checked modules
 * are turned back into a mask sent with Closed.
 */
#include "validation/MediaValidationForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/DebugOut.h"
#include "validation/ReportListModel.h"

namespace {

// Used as the window title's prefix and as the caption of every message box.
const QString kCaption = QStringLiteral("Media Validation");
const QString kSaveFilter = QStringLiteral(
    "HTML File (*.html);;PDF File (*.pdf);;XML File (*.xml);;CSV File (*.csv);;"
    "Text File (*.txt);;All Files (*.*)");

QPushButton* Button(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    // Enter belongs to the report list (it shows the packet of a message), never to a button.
    button->setAutoDefault(false);
    return button;
}

// Read-only, right-aligned count field that starts at "0" and is rewritten by ShowCounters.
QLineEdit* Counter(QWidget* parent) {
    auto* field = new QLineEdit(QStringLiteral("0"), parent);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    return field;
}

// QFile::encodeName gives the path in the local 8-bit file name encoding, which is the form the
// modules and the exporters are given.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

// A failure while building the controls is only logged, so the dialog can exist with some of its
// widgets missing.
TMediaValidationForm::TMediaValidationForm(QWidget* parent) : QDialog(parent) {
    try {
        BuildControls();
    } catch (...) {
        DebugOut("Error in TMediaValidationForm.FormCreate call...");
    }
}

TMediaValidationForm::~TMediaValidationForm() {
    // No signal from here: the receiver may be the parent that is being destroyed.
    if (FClosed) return;
    FClosed = true;
    ClearReports();
    UnloadValidationModules();
}

void TMediaValidationForm::BuildControls() {
    setWindowTitle(kCaption);
    setSizeGripEnabled(true);
    resize(1004, 352);

    // The model is parented to the dialog, which deletes it along with the dialog.
    FReports = new ReportListModel(this);
    lvReport = new QTableView;
    lvReport->setObjectName(QStringLiteral("lvReport"));
    lvReport->setModel(FReports);
    lvReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvReport->setSelectionMode(QAbstractItemView::SingleSelection);
    lvReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvReport->setShowGrid(true);
    lvReport->setWordWrap(false);
    lvReport->setIconSize(QSize(16, 16));
    lvReport->verticalHeader()->setVisible(false);
    lvReport->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height: the font height plus 6 pixels.
    lvReport->verticalHeader()->setDefaultSectionSize(lvReport->fontMetrics().height() + 6);
    lvReport->horizontalHeader()->setHighlightSections(false);
    lvReport->horizontalHeader()->setStretchLastSection(true);
    // One width per model column, in the model's column order. The last column also stretches to
    // fill the rest of the table.
    const int widths[ReportListModel::kColumns] = {60, 160, 50, 60, 460};
    for (int c = 0; c < ReportListModel::kColumns; ++c) lvReport->setColumnWidth(c, widths[c]);
    // Double-click and Enter both activate a row.
    connect(lvReport, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { lvReportActivate(index.row()); });

    auto* reportGroup = new QGroupBox(QStringLiteral("Media Validation Report"));
    (new QVBoxLayout(reportGroup))->addWidget(lvReport);

    clbValidationModules = new QListWidget;
    clbValidationModules->setObjectName(QStringLiteral("clbValidationModules"));
    btnSettings = Button(QStringLiteral("Validation &Module Settings"), this);
    connect(btnSettings, &QPushButton::clicked, this, &TMediaValidationForm::btnSettingsClick);
    auto* modulesGroup = new QGroupBox(QStringLiteral("Validation Modules"));
    auto* modulesLayout = new QVBoxLayout(modulesGroup);
    modulesLayout->addWidget(clbValidationModules);
    modulesLayout->addWidget(btnSettings);

    edInfos = Counter(this);
    edWarnings = Counter(this);
    edErrors = Counter(this);
    auto* countersGroup = new QGroupBox(QStringLiteral("Validation Reports"));
    auto* counters = new QFormLayout(countersGroup);
    counters->addRow(QStringLiteral("Infos"), edInfos);
    counters->addRow(QStringLiteral("Warnings"), edWarnings);
    counters->addRow(QStringLiteral("Errors"), edErrors);

    auto* right = new QVBoxLayout;
    right->addWidget(modulesGroup, 1);
    right->addWidget(countersGroup);
    auto* top = new QHBoxLayout;
    top->addWidget(reportGroup, 1);
    top->addLayout(right);

    btnStartValidation = Button(QStringLiteral("&Start Validation"), this);
    btnStoptValidation = Button(QStringLiteral("S&top Validation"), this);
    // Stop stays disabled and Save is disabled until SetRunning toggles them: Stop is enabled only
    // during a run and Save only after one.
    btnStoptValidation->setEnabled(false);
    btnSaveReport = Button(QStringLiteral("Save &Report"), this);
    btnSaveReport->setEnabled(false);
    lbPorgress = new QLabel(QStringLiteral("Progress:"));
    // The label is made wide enough for the longest text ShowProgress writes, so the bar does not
    // shift as the text changes.
    lbPorgress->setMinimumWidth(
        lbPorgress->fontMetrics().horizontalAdvance(QStringLiteral("Progress: 100.00%...Done.")));
    prbProgress = new QProgressBar;
    prbProgress->setRange(0, 100);
    prbProgress->setValue(0);
    btnClose = Button(QStringLiteral("&Close"), this);
    connect(btnStartValidation, &QPushButton::clicked, this,
            &TMediaValidationForm::btnStartValidationClick);
    connect(btnStoptValidation, &QPushButton::clicked, this,
            &TMediaValidationForm::btnStoptValidationClick);
    connect(btnSaveReport, &QPushButton::clicked, this, &TMediaValidationForm::btnSaveReportClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnStartValidation);
    bottom->addWidget(btnStoptValidation);
    bottom->addWidget(btnSaveReport);
    bottom->addWidget(lbPorgress);
    bottom->addWidget(prbProgress, 1);
    bottom->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
}

// Must be called before LoadValidationModules, which builds module paths from these fields. The
// folder always gets a trailing '/', so "mods" becomes "mods/".
void TMediaValidationForm::Setup(const QString& ValidationModulesFolder, const QString& FileName,
                                 uint32_t ModulesFlags, uint32_t LastUsedModulesMask) {
    FValidationModulesFolder = ValidationModulesFolder;
    if (!FValidationModulesFolder.endsWith(QLatin1Char('/'))) FValidationModulesFolder += '/';
    FFileName = FileName;
    FModulesFlags = ModulesFlags;
    FLastUsedModulesMask = LastUsedModulesMask;
}

// The bits are scanned in ascending order from 0 to 30, so modules enter the list in flag order.
// For example, flags 0x5 try bits 0 and 2. A module that cannot load is left out without failing
// the whole call; false comes back only when an exception escapes.
bool TMediaValidationForm::LoadValidationModules() {
    try {
        // The module identity table in its order: every flag that names a module file.
        for (int bit = 0; bit <= 30; ++bit) {
            const int32_t flag = int32_t{1} << bit;
            if ((FModulesFlags & static_cast<uint32_t>(flag)) != 0 &&
                ModuleFlagToFileName(flag) != "Unknown")
                LoadValidationModule(flag);
        }
        return true;
    } catch (...) {
        DebugOut("Error in TMediaValidationForm.LoadValidationModules call...");
        return false;
    }
}

// Returns false for a zero flag, a missing file, or a module whose Load fails. On success the list
// takes ownership, and the module sends its reports to FReportCollector, which VisualizeReports
// drains.
bool TMediaValidationForm::LoadValidationModule(int32_t Flag) {
    try {
        if (Flag == 0) return false;
        const QString path =
            FValidationModulesFolder + QString::fromStdString(ModuleFlagToFileName(Flag));
        // A module that is not installed is simply not offered.
        if (!QFileInfo::exists(path)) return false;
        auto module = std::make_unique<TValidationModule>();
        std::string error;
        if (!module->Module.Load(LocalPath(path), &FReportCollector, error)) {
            DebugOut("Error in TValidationModule.LoadValidationModule - " + error + ".");
            return false;
        }
        module->FValidationModuleFileName = path;
        FValidationModulesList.push_back(std::move(module));
        return true;
    } catch (...) {
        DebugOut("Error in TMediaValidationForm.LoadValidationModule call...");
        return false;
    }
}

// FShown makes FormShow run only on the first show, so hiding and reshowing the dialog does not
// rebuild the list and reset the user's check marks.
void TMediaValidationForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Fills the check list in the same order as FValidationModulesList. The start, settings and unload
// code all rely on row i matching module i. Each row is checked when its flag, looked up by module
// name, is set in FLastUsedModulesMask.
void TMediaValidationForm::FormShow() {
    try {
        clbValidationModules->clear();
        QStringList names;
        for (const auto& module : FValidationModulesList) {
            const QString name = QString::fromStdString(module->Module.Name());
            names << name;
            auto* item = new QListWidgetItem(name, clbValidationModules);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const auto flag = static_cast<uint32_t>(ModuleNameToFlag(module->Module.Name()));
            item->setCheckState((FLastUsedModulesMask & flag) != 0 ? Qt::Checked : Qt::Unchecked);
        }
        // Selecting row 0 gives the settings button a current module to act on.
        if (clbValidationModules->count() > 0) clbValidationModules->setCurrentRow(0);
        setWindowTitle(kCaption + QStringLiteral(" - ") + FFileName + QStringLiteral(" [") +
                       names.join(QStringLiteral(", ")) + QLatin1Char(']'));
        // The parent's close waits for a run to end and takes the mask along.
        if (parentWidget()) parentWidget()->installEventFilter(this);
        btnStartValidation->setFocus();
    } catch (...) {
        DebugOut("Error in TMediaValidationForm.FormShow call...");
    }
}

// Every button's state follows the run flag, so Save is enabled after a run even with no reports.
// btnSaveReportClick checks for an empty list itself.
void TMediaValidationForm::SetRunning(bool running) {
    FRunning = running;
    btnSettings->setEnabled(!running);
    btnClose->setEnabled(!running);
    btnStartValidation->setEnabled(!running);
    btnSaveReport->setEnabled(!running);
    btnStoptValidation->setEnabled(running);
}

void TMediaValidationForm::ShowCounters() {
    edInfos->setText(QString::number(FInfosCount));
    edWarnings->setText(QString::number(FWarningsCount));
    edErrors->setText(QString::number(FErrorsCount));
}

// The label shows the raw value to two decimals, while the bar clamps it to 0 to 100 and truncates
// it. For example, 42.987 shows as "Progress: 42.99%" with the bar at 42.
void TMediaValidationForm::ShowProgress(double progress, const QString& tail) {
    lbPorgress->setText(QStringLiteral("Progress: ") + QString::asprintf("%.2f%%", progress) +
                        tail);
    prbProgress->setValue(static_cast<int>(std::clamp(progress, 0.0, 100.0)));
}

void TMediaValidationForm::btnStartValidationClick() {
    try {
        // processEvents during a run can deliver a second click. FRunning makes that click do
        // nothing instead of starting a run inside the one in progress.
        if (FRunning) return;
        if (!QFileInfo(FFileName).isFile()) {
            ShowMessage(QStringLiteral("No file loaded."));
            return;
        }
        FStopping = false;
        ClearReports();
        std::vector<TValidationModule*> chosen;
        // The loop is bounded by both the row count and the module count, so a row without a
        // matching module is never indexed.
        for (int i = 0; i < clbValidationModules->count() && i < ModulesCount(); ++i)
            if (clbValidationModules->item(i)->checkState() == Qt::Checked)
                chosen.push_back(FValidationModulesList[static_cast<size_t>(i)].get());
        if (chosen.empty()) {
            ShowMessage(QStringLiteral("No validation modules selected."));
            return;
        }
        SetRunning(true);
        // The counters are reset here because the previous run's counts are still in them;
        // ClearReports only empties the list and the collector.
        FInfosCount = FWarningsCount = FErrorsCount = 0;
        ShowCounters();
        ShowProgress(0.0);
        for (TValidationModule* module : chosen) {
            // Each poll shows the progress and the new rows, then lets the window handle its
            // events (repainting, "Stop Validation") before the next one.
            const auto poll = [this](double progress) {
                ShowProgress(progress);
                VisualizeReports();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                return !FStopping;
            };
            // A failed start is only logged, and the loop moves on to the next chosen module. A
            // poll that returns false, which happens after Stop, tells the module to end its run.
            const auto result = module->Module.Run(LocalPath(FFileName), poll);
            if (result == TVantorModule::RunResult::PlayFailed)
                DebugOut(
                    "Error in TMediaValidationForm.btnStartValidationClick - cannot start file "
                    "validation.");
            // New rows are drained after each module so its last reports appear before the next
            // module starts.
            VisualizeReports();
            if (FStopping) break;
        }
        VisualizeReports();
        SetRunning(false);
        // After a stop the label keeps the last progress value instead of showing "...Done.".
        if (!FStopping) ShowProgress(100.0, QStringLiteral("...Done."));
        PacketMarks marks;
        // Marks are built from every row in the list, which is also the case after a stopped run,
        // and are sent with the file name.
        for (const TReportMessage& message : FReports->Messages()) MarkPacket(marks, message);
        emit PacketsMarked(FFileName, marks);
    } catch (...) {
        // Re-enables the buttons so an exception does not leave the dialog locked in the running
        // state.
        SetRunning(false);
        DebugOut("Error in TMediaValidationForm.btnValidationClick call...");
    }
}

// Only sets the flag. The running loop sees it when the current poll returns from processEvents:
// the poll returns false and the loop breaks after that module.
void TMediaValidationForm::btnStoptValidationClick() {
    FStopping = true;
}

// TakeNew hands over only the messages added since the last call. They are counted by type, where
// a type other than the three known ones is counted nowhere, and then appended to the model.
void TMediaValidationForm::VisualizeReports() {
    try {
        std::vector<TReportMessage> fresh = FReportCollector.TakeNew();
        for (const TReportMessage& message : fresh) {
            if (message.ReportType == kReportInfo) ++FInfosCount;
            if (message.ReportType == kReportWarning) ++FWarningsCount;
            if (message.ReportType == kReportError) ++FErrorsCount;
        }
        FReports->Append(std::move(fresh));
        ShowCounters();
    } catch (...) {
        DebugOut("Error in TMediaValidationForm.VisualizeReports call...");
    }
}

void TMediaValidationForm::ClearReports() {
    // The returned messages are discarded, so reports left in the collector from an earlier run
    // never show up in the next one.
    FReportCollector.TakeNew();
    FReports->Clear();
}

const std::vector<TReportMessage>& TMediaValidationForm::Reports() const {
    return FReports->Messages();
}

void TMediaValidationForm::btnSettingsClick() {
    try {
        if (FRunning) return;
        const int row = clbValidationModules->currentRow();
        // Does nothing when no row is selected or the row has no module.
        if (row < 0 || row >= ModulesCount()) return;
        IVantorControl* control =
            FValidationModulesList[static_cast<size_t>(row)]->Module.Control();
        // The module parents its dialog to the active window: this one.
        activateWindow();
        if (control) control->Configure(0);
    } catch (...) {
        DebugOut("Error in TMediaValidationForm.btnSettingsClick call...");
    }
}

void TMediaValidationForm::lvReportActivate(int row) {
    // Rows without a packet offset emit nothing.
    const auto offset = FReports->PacketOffset(row);
    if (offset) emit PacketRequested(FFileName, *offset);
}

// The first row that fails to write stops the loop. The report is still closed if it is open, and
// the result needs both every write and the close to succeed. For example, if row 3 fails, the
// close removes the file and E_FAIL comes back. An unsupported format gives E_FAIL with an empty
// error text. The exporter's error is kept in FSaveReportError for the message shown to the user.
HRESULT TMediaValidationForm::SaveReport(ReportFormat Format, const QString& Path) {
    try {
        FSaveReportError.clear();
        std::unique_ptr<TQVReportExport> report = MakeReportExport(Format);
        if (!report) return E_FAIL;
        bool written = report->OpenReportExport(FFileName.toStdString(), LocalPath(Path));
        for (const TReportMessage& m : FReports->Messages()) {
            if (!written) break;
            written = report->AddReport(m.Module, m.ReportType, m.ReportMessage, m.StreamID);
        }
        // Closed also after a failed row: the half-written file is removed then.
        if (report->IsOpen()) written = report->CloseReportExport() && written;
        FSaveReportError = QString::fromStdString(report->Error());
        return written ? S_OK : E_FAIL;
    } catch (...) {
        DebugOut("Error in TMediaValidationForm.SaveReport call...");
        return E_FAIL;
    }
}

void TMediaValidationForm::btnSaveReportClick() {
    try {
        if (FRunning) return;
        if (FReports->Messages().empty()) {
            ShowMessage(QStringLiteral("Report list is empty."));
            return;
        }
        // The proposed name sits next to the validated file with .html in place of its last suffix
        // only. For example, "/data/a.b.ts" gives "/data/a.b.html".
        const QFileInfo validated(FFileName);
        const QString chosen = ChooseReportFile(
            validated.dir().filePath(validated.completeBaseName() + QStringLiteral(".html")));
        if (chosen.isEmpty()) return;
        // The exporters refuse to write over an existing file, so once the user confirms, the old
        // file is deleted first.
        if (QFileInfo::exists(chosen)) {
            if (!Confirm(QStringLiteral("Report not saved. Do you want to save it?"))) return;
            if (!QFile::remove(chosen)) {
                ShowMessage(QStringLiteral("Cannot delete destination file."));
                return;
            }
        }
        if (SaveReport(ReportFormatForPath(chosen.toStdString()), chosen) == S_OK) {
            if (FOpenSavedReport) OpenReport(chosen);
        } else
            ShowMessage(
                QStringLiteral("Error saving report.") +
                (FSaveReportError.isEmpty() ? QString() : QLatin1Char('\n') + FSaveReportError));
    } catch (...) {
        DebugOut("Error in TMediaValidationForm.btnSaveReportClick call...");
    }
}

void TMediaValidationForm::ShowMessage(const QString& text) {
    QMessageBox::information(this, kCaption, text);
}

bool TMediaValidationForm::Confirm(const QString& text) {
    return QMessageBox::question(this, kCaption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// The check box writes FOpenSavedReport as soon as it is toggled, so the choice is kept even when
// the dialog is cancelled. It is only added when the dialog's layout is a QGridLayout; otherwise
// qobject_cast returns null and the box is not shown.
std::unique_ptr<QFileDialog> TMediaValidationForm::MakeReportDialog(const QString& proposed) {
    auto dialog =
        std::make_unique<QFileDialog>(this, QStringLiteral("Save Report"), proposed, kSaveFilter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("xml"));
    // Replacing a file is asked afterwards, in the words of this window; the dialog is Qt's own
    // so that it can hold the check box below.
    dialog->setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
    dialog->selectFile(proposed);
    auto* open = new QCheckBox(QStringLiteral("&Open the report when it is saved"), dialog.get());
    open->setObjectName(QStringLiteral("openSavedReport"));
    open->setChecked(FOpenSavedReport);
    connect(open, &QCheckBox::toggled, this, [this](bool on) { FOpenSavedReport = on; });
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(open, grid->rowCount(), 0, 1, grid->columnCount());
    return dialog;
}

// Returns an empty string on cancel or when nothing was selected, which btnSaveReportClick takes
// to mean "do not save".
QString TMediaValidationForm::ChooseReportFile(const QString& proposed) {
    const auto dialog = MakeReportDialog(proposed);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return dialog->selectedFiles().first();
}

// Opens the saved file with the desktop's default handler for its type.
void TMediaValidationForm::OpenReport(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Installed on the parent by FormShow. While a run is going, the parent's close is ignored and the
// event is consumed. Otherwise this dialog closes first, so Closed delivers the mask before the
// parent finishes closing.
bool TMediaValidationForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Close) {
        // The browser waits for a run to end; otherwise this window closes first and hands
        // back its mask before the browser stores its settings.
        if (FRunning) {
            event->ignore();
            return true;
        }
        close();
    }
    return QDialog::eventFilter(watched, event);
}

void TMediaValidationForm::reject() {
    // Escape closes the window, but never during a run.
    if (!FRunning) QDialog::reject();
}

// Refused during a run. Otherwise FormClose releases the modules and emits the mask before the
// base class handles the close.
void TMediaValidationForm::closeEvent(QCloseEvent* event) {
    if (FRunning) {
        event->ignore();
        return;
    }
    FormClose();
    QDialog::closeEvent(event);
}

// FClosed makes this run once, whether the close comes from the parent's filter or from this
// dialog. The destructor checks the same flag.
void TMediaValidationForm::FormClose() {
    if (FClosed) return;
    FClosed = true;
    try {
        ClearReports();
        UnloadValidationModules();
        emit Closed(FLastUsedModulesMask);
    } catch (...) {
        DebugOut("Error in TMediaValidationForm.FormClose call...");
    }
}

// The mask is rebuilt from scratch out of the check states, and each state is read before its
// module is released. A bit from the old mask whose module was not loaded is therefore dropped.
// The list rows must still exist here, since row i is read for module i.
void TMediaValidationForm::UnloadValidationModules() {
    FLastUsedModulesMask = 0;
    for (int i = 0; i < ModulesCount(); ++i) {
        const auto& module = FValidationModulesList[static_cast<size_t>(i)];
        const QListWidgetItem* item = clbValidationModules->item(i);
        if (item && item->checkState() == Qt::Checked)
            FLastUsedModulesMask |= static_cast<uint32_t>(ModuleNameToFlag(module->Module.Name()));
        module->Module.Release();
    }
    FValidationModulesList.clear();
}

// With WA_DeleteOnClose the dialog deletes itself once closed, so the returned pointer must not be
// used after Closed. nullptr comes back if building or loading throws.
TMediaValidationForm* ShowMediaValidation(const QString& ValidationModulesFolder,
                                          const QString& FileName, uint32_t ModulesFlags,
                                          uint32_t LastUsedModulesMask, QWidget* Parent) {
    try {
        auto* form = new TMediaValidationForm(Parent);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->Setup(ValidationModulesFolder, FileName, ModulesFlags, LastUsedModulesMask);
        if (!form->LoadValidationModules()) {
            delete form;
            return nullptr;
        }
        form->show();
        return form;
    } catch (...) {
        DebugOut("Error in ShowMediaValidation call...");
        return nullptr;
    }
}
