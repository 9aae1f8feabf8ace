#pragma once
// The dialog in which the user switches checks on and off and chooses their severity.
#include <QDialog>
#include <vector>

#include "plugin/ValidationSettings.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

class TValidationSettingsForm : public QDialog {
    Q_OBJECT
  public:
    TValidationSettingsForm(TValidationSettingList& Original, QWidget* Owner);

    // The working copy; taken over by the caller's list only on "OK".
    TValidationSettingList& TempList() { return FTempValidationSettingList; }

    // The working copy to a settings file, or from one (shown at once); false with the reason.
    bool ExportTo(const QString& Path, QString& Error);
    bool ImportFrom(const QString& Path, QString& Error);

  private:
    // The profile and limits of the TR 101 290 measurement.
    QWidget* MakeMeasurementPage();
    void FillList();
    void ShowSelected(int Row);
    void RepaintRow(int Row);
    void ReportTypeChosen(int Index);
    void EnabledChosen(int Index);
    void RowDoubleClicked(int Row);
    void SetAllEnabled(bool Enabled);
    void SetRowEnabled(int Row, bool Enabled);
    void ExportClicked();
    void ImportClicked();
    void ShowMeasurement();

    TValidationSettingList& FOriginalValidationSettingList;
    TValidationSettingList FTempValidationSettingList;
    int FCurrentlySelectedItemIndex = -1;

    QTableWidget* lvValidationSettings;
    QLineEdit* edID;
    QLineEdit* edName;
    QComboBox* cbReportType;
    QComboBox* cbEnabled;
    QPlainTextEdit* memDescription;
    QComboBox* cbProfile;
    std::vector<QSpinBox*> FLimitBoxes;
};

// Shows the dialog modally; true when it was closed with "OK" and the changes were taken over.
bool EditValidationSettings(TValidationSettingList& List, QWidget* Owner);
