/*
 * Runs the modal dialog that edits a list of checks and their measurement limits. The constructor
 * copies the caller's list into FTempValidationSettingList, and every control writes only into
 * that copy: the table and detail panel on the Checks tab, the profile combo and one spin box per
 * limit on the Measurement tab, and the import through SettingsFromJson.
 * FCurrentlySelectedItemIndex holds the row the panel shows, and setting it to -1 forces the next
 * ShowSelected to refresh. EditValidationSettings copies the working list back only when the
 * dialog is accepted, so Cancel discards every change.
 */
#include "plugin/ValidationSettingsForm.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/DebugOut.h"
#include "plugin/ValidationSettingsFile.h"

namespace {

// Column order of the table. It must match the header labels and the cells FillList writes.
enum Column { kColumnID, kColumnName, kColumnType, kColumnEnabled, kColumnDescription };

QString YesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

}  // namespace

TValidationSettingsForm::TValidationSettingsForm(TValidationSettingList& Original, QWidget* Owner)
    : QDialog(Owner), FOriginalValidationSettingList(Original) {
    setWindowTitle(QStringLiteral("Validation Settings"));
    setMinimumSize(600, 300);
    setSizeGripEnabled(true);
    // The copy is taken before the widgets are built because MakeMeasurementPage reads its profile
    // and limits.
    FTempValidationSettingList.AssignValidationSettingList(Original);

    lvValidationSettings = new QTableWidget(0, 5, this);
    lvValidationSettings->setObjectName(QStringLiteral("lvValidationSettings"));
    lvValidationSettings->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Type"),
         QStringLiteral("Enabled"), QStringLiteral("Description")});
    const int widths[] = {40, 200, 80, 60, 200};
    for (int c = 0; c < 5; ++c) lvValidationSettings->setColumnWidth(c, widths[c]);
    lvValidationSettings->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvValidationSettings->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place. Changes go through the panel's combos or a double-click.
    lvValidationSettings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvValidationSettings->setShowGrid(true);
    lvValidationSettings->verticalHeader()->hide();

    auto* group = new QGroupBox(QStringLiteral("Validation"), this);
    auto* form = new QFormLayout(group);
    edID = new QLineEdit(group);
    edID->setReadOnly(true);
    edName = new QLineEdit(group);
    edName->setReadOnly(true);
    cbReportType = new QComboBox(group);
    cbReportType->setObjectName(QStringLiteral("cbReportType"));
    cbReportType->addItems(
        {QStringLiteral("Info"), QStringLiteral("Warning"), QStringLiteral("Error")});
    cbEnabled = new QComboBox(group);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    cbEnabled->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
    memDescription = new QPlainTextEdit(group);
    memDescription->setReadOnly(true);
    form->addRow(QStringLiteral("ID"), edID);
    form->addRow(QStringLiteral("Name"), edName);
    form->addRow(QStringLiteral("Report Type"), cbReportType);
    form->addRow(QStringLiteral("Enabled"), cbEnabled);
    form->addRow(QStringLiteral("Description"), memDescription);

    auto* enableAll = new QPushButton(QStringLiteral("Enable All"), this);
    auto* disableAll = new QPushButton(QStringLiteral("Disable All"), this);
    auto* exportButton = new QPushButton(QStringLiteral("E&xport..."), this);
    exportButton->setObjectName(QStringLiteral("btnExport"));
    auto* importButton = new QPushButton(QStringLiteral("&Import..."), this);
    importButton->setObjectName(QStringLiteral("btnImport"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);

    auto* checks = new QWidget(this);
    auto* top = new QHBoxLayout(checks);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(lvValidationSettings, 1);
    top->addWidget(group);
    auto* tabs = new QTabWidget(this);
    tabs->addTab(checks, QStringLiteral("&Checks"));
    tabs->addTab(MakeMeasurementPage(), QStringLiteral("&Measurement"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(enableAll);
    buttons->addWidget(disableAll);
    buttons->addWidget(exportButton);
    buttons->addWidget(importButton);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);

    connect(lvValidationSettings, &QTableWidget::currentCellChanged, this,
            [this](int row) { ShowSelected(row); });
    connect(lvValidationSettings, &QTableWidget::cellDoubleClicked, this,
            [this](int row) { RowDoubleClicked(row); });
    // activated fires only on a user's choice, not on setCurrentIndex. ShowSelected and
    // RowDoubleClicked can therefore set these combos without writing back into the list.
    connect(cbReportType, &QComboBox::activated, this, [this](int i) { ReportTypeChosen(i); });
    connect(cbEnabled, &QComboBox::activated, this, [this](int i) { EnabledChosen(i); });
    connect(enableAll, &QPushButton::clicked, this, [this] { SetAllEnabled(true); });
    connect(disableAll, &QPushButton::clicked, this, [this] { SetAllEnabled(false); });
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportClicked(); });
    connect(importButton, &QPushButton::clicked, this, [this] { ImportClicked(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The table is filled last, after the connections, so that selecting row 0 reaches
    // ShowSelected and the panel starts on the first check.
    FillList();
}

QWidget* TValidationSettingsForm::MakeMeasurementPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    cbProfile = new QComboBox(page);
    cbProfile->setObjectName(QStringLiteral("cbProfile"));
    for (int32_t p = 0; p < kProfileCount; ++p)
        cbProfile->addItem(QString::fromUtf8(ProfileName(p)));
    // The combo's index is taken as the profile number, because the items were added in profile
    // order starting from 0.
    cbProfile->setCurrentIndex(FTempValidationSettingList.Measurement().profile);
    form->addRow(QStringLiteral("&Profile"), cbProfile);
    for (int32_t i = 0; i < kLimitCount; ++i) {
        const TR101290LimitInfo& info = LimitInfo(i);
        auto* box = new QSpinBox(page);
        box->setObjectName(QString::fromUtf8(info.key));
        box->setRange(info.minimum, info.maximum);
        // The value is set before the box is connected, so this first setValue writes nothing
        // back.
        box->setValue(FTempValidationSettingList.Measurement().limits[i]);
        // Each box writes its limit into the working copy at once. Index i of FLimitBoxes is limit
        // i, which ShowMeasurement relies on.
        connect(box, &QSpinBox::valueChanged, this, [this, i](int value) {
            FTempValidationSettingList.Measurement().limits[i] = value;
        });
        form->addRow(QString::fromUtf8(info.caption), box);
        FLimitBoxes.push_back(box);
    }
    // A profile brings its own value for every limit; each can then be changed on its own.
    connect(cbProfile, &QComboBox::activated, this, [this](int profile) {
        FTempValidationSettingList.Measurement().ApplyProfile(profile);
        ShowMeasurement();
    });
    auto* scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    return scroll;
}

void TValidationSettingsForm::ShowMeasurement() {
    const TR101290Settings m = FTempValidationSettingList.Measurement();
    // setCurrentIndex does not emit activated, so refreshing the combo does not reapply the
    // profile over limits that were just imported.
    cbProfile->setCurrentIndex(m.profile);
    // Each box writes its value back as it changes: set them from the copy taken above.
    for (int32_t i = 0; i < kLimitCount; ++i) FLimitBoxes[size_t(i)]->setValue(m.limits[i]);
}

bool TValidationSettingsForm::ExportTo(const QString& Path, QString& Error) {
    QFile file(Path);
    const std::string text = SettingsToJson(FTempValidationSettingList);
    // Truncate drops the tail of a longer old file. A short write or a failed flush is reported
    // with QFile's error text, and the file closes when `file` goes out of scope.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush()) {
        Error = file.errorString();
        return false;
    }
    return true;
}

bool TValidationSettingsForm::ImportFrom(const QString& Path, QString& Error) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    std::string error;
    // SettingsFromJson leaves the working copy unchanged on a fault, so only a successful import
    // needs both tabs refreshed.
    if (!SettingsFromJson(FTempValidationSettingList, bytes.toStdString(), error)) {
        Error = QString::fromStdString(error);
        return false;
    }
    FillList();
    ShowMeasurement();
    return true;
}

void TValidationSettingsForm::ExportClicked() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Settings"),
                                                      QString(), QStringLiteral("JSON (*.json)"));
    QString error;
    // An empty path means the file dialog was cancelled, so nothing is written and no message
    // appears.
    if (!path.isEmpty() && !ExportTo(path, error))
        QMessageBox::warning(this, QStringLiteral("Export Settings"),
                             QStringLiteral("The settings could not be written: ") + error);
}

void TValidationSettingsForm::ImportClicked() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Settings"),
                                                      QString(), QStringLiteral("JSON (*.json)"));
    QString error;
    if (!path.isEmpty() && !ImportFrom(path, error))
        QMessageBox::warning(this, QStringLiteral("Import Settings"),
                             QStringLiteral("The settings could not be read: ") + error);
}

void TValidationSettingsForm::FillList() {
    try {
        const int count = FTempValidationSettingList.ValidationSettingsCount();
        lvValidationSettings->setRowCount(count);
        for (int row = 0; row < count; ++row) {
            const TValidationSetting& s = *FTempValidationSettingList.GetValidationSetting(row);
            const QString cells[] = {QString::number(s.ID), QString::fromStdString(s.Name),
                                     QString::fromStdString(ReportTypeToStr(s._Type)),
                                     YesNo(s.Enabled), QString::fromStdString(s.Description)};
            for (int c = 0; c < 5; ++c)
                lvValidationSettings->setItem(row, c, new QTableWidgetItem(cells[c]));
            RepaintRow(row);
        }
        // Reset so that ShowSelected does not mistake row 0 for the row already shown.
        FCurrentlySelectedItemIndex = -1;
        if (count > 0) lvValidationSettings->setCurrentCell(0, 0);
    } catch (...) {
        DebugOut("Error in TValidationSettingsForm.FormShow call...");
    }
}

void TValidationSettingsForm::ShowSelected(int Row) {
    try {
        // Selecting the row already shown does nothing. A null setting leaves the panel as it was.
        if (Row == FCurrentlySelectedItemIndex) return;
        const TValidationSetting* s = FTempValidationSettingList.GetValidationSetting(Row);
        if (s == nullptr) return;
        FCurrentlySelectedItemIndex = Row;
        edID->setText(QString::number(s->ID));
        edName->setText(QString::fromStdString(s->Name));
        if (s->_Type >= kReportInfo && s->_Type <= kReportError)
            cbReportType->setCurrentIndex(s->_Type - 1);
        // Locked fields are greyed out, which is why ReportTypeChosen and EnabledChosen do not
        // test the locks themselves.
        cbReportType->setEnabled(s->CanChangeType);
        cbEnabled->setCurrentIndex(s->Enabled ? 0 : 1);
        cbEnabled->setEnabled(s->CanChangeEnable);
        memDescription->setPlainText(QString::fromStdString(s->Description));
    } catch (...) {
        DebugOut("Error in TValidationSettingsForm.lvValidationSettingsSelectItem call...");
    }
}

void TValidationSettingsForm::RepaintRow(int Row) {
    const QTableWidgetItem* enabledCell = lvValidationSettings->item(Row, kColumnEnabled);
    // The style follows the cell's text rather than the setting, so callers update the text first.
    // Enabled rows are bold on one background, and disabled rows are italic on another.
    const bool enabled = enabledCell && enabledCell->text() == QStringLiteral("Yes");
    const QColor background = enabled ? QColor(0xCF, 0xFF, 0xCF) : QColor(0xDF, 0xDF, 0xDF);
    for (int c = 0; c < lvValidationSettings->columnCount(); ++c) {
        QTableWidgetItem* item = lvValidationSettings->item(Row, c);
        if (item == nullptr) continue;
        QFont font = item->font();
        font.setBold(enabled);
        font.setItalic(!enabled);
        item->setFont(font);
        item->setBackground(background);
    }
}

void TValidationSettingsForm::ReportTypeChosen(int Index) {
    try {
        TValidationSetting* s =
            FTempValidationSettingList.GetValidationSetting(FCurrentlySelectedItemIndex);
        if (s == nullptr || Index < 0 || Index > 2) return;
        // Indices 0, 1 and 2 become types 1, 2 and 3. Only the Type cell changes, since severity
        // does not affect the row's style.
        s->_Type = Index + 1;
        lvValidationSettings->item(FCurrentlySelectedItemIndex, kColumnType)
            ->setText(QString::fromStdString(ReportTypeToStr(s->_Type)));
    } catch (...) {
        DebugOut("Error in TValidationSettingsForm.cbReportTypeChange call...");
    }
}

void TValidationSettingsForm::SetRowEnabled(int Row, bool Enabled) {
    TValidationSetting* s = FTempValidationSettingList.GetValidationSetting(Row);
    if (s == nullptr) return;
    s->Enabled = Enabled;
    // The setting and the cell text change together, so RepaintRow, which reads the text, styles
    // the row by its new state.
    lvValidationSettings->item(Row, kColumnEnabled)->setText(YesNo(Enabled));
    RepaintRow(Row);
}

void TValidationSettingsForm::EnabledChosen(int Index) {
    try {
        if (Index < 0 || Index > 1) return;
        // Index 0 is "Yes", so it enables the check.
        SetRowEnabled(FCurrentlySelectedItemIndex, Index == 0);
    } catch (...) {
        DebugOut("Error in TValidationSettingsForm.cbEnabledChange call...");
    }
}

void TValidationSettingsForm::RowDoubleClicked(int Row) {
    try {
        const TValidationSetting* s = FTempValidationSettingList.GetValidationSetting(Row);
        // A double-click toggles the row unless its enabled state is locked. cbEnabled is set to
        // match, so the panel agrees with the table.
        if (s == nullptr || !s->CanChangeEnable) return;
        const bool enabled = !s->Enabled;
        cbEnabled->setCurrentIndex(enabled ? 0 : 1);
        SetRowEnabled(Row, enabled);
    } catch (...) {
        DebugOut("Error in TValidationSettingsForm.lvValidationSettingsDblClick call...");
    }
}

void TValidationSettingsForm::SetAllEnabled(bool Enabled) {
    try {
        const int count = FTempValidationSettingList.ValidationSettingsCount();
        if (count == 0) return;
        // Locked rows are skipped, so "Disable All" leaves checks that cannot be switched off
        // still enabled.
        for (int row = 0; row < count; ++row)
            if (FTempValidationSettingList.GetValidationSetting(row)->CanChangeEnable)
                SetRowEnabled(row, Enabled);
        lvValidationSettings->setFocus();
        // setCurrentCell emits nothing when row 0 is already current. The panel is therefore
        // refreshed by the explicit ShowSelected(0), and the -1 keeps that call from returning
        // early.
        FCurrentlySelectedItemIndex = -1;
        lvValidationSettings->setCurrentCell(0, 0);
        ShowSelected(0);
        lvValidationSettings->viewport()->update();
    } catch (...) {
        DebugOut(Enabled ? "Error in TValidationSettingsForm.btnEnableAllClick call..."
                         : "Error in TValidationSettingsForm.btnDisableAllClick call...");
    }
}

bool EditValidationSettings(TValidationSettingList& List, QWidget* Owner) {
    try {
        TValidationSettingsForm form(List, Owner);
        // The form lives on the stack, and exec blocks until OK or Cancel. On Cancel, List is
        // untouched and false is returned; on OK, the result of copying the working list back is
        // returned.
        if (form.exec() != QDialog::Accepted) return false;
        return List.AssignValidationSettingList(form.TempList());
    } catch (...) {
        // Any exception while building or running the dialog is logged, and the function returns
        // false.
        DebugOut("Error in EditValidationSettings call...");
        return false;
    }
}
