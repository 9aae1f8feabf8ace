#pragma once
#include <QDialog>
#include <cstdint>
#include <optional>
#include <vector>

class QListWidget;
class QPushButton;

// The Extract PIDs dialog: the PIDs seen in the file on the left, the PIDs to extract on the
// right, filled with Add, Remove, Custom and Clear.
class TForm2 : public QDialog {
    Q_OBJECT
  public:
    TForm2(const std::vector<uint16_t>& SeenPIDs, std::vector<uint16_t>& OutputPIDs,
           QWidget* parent = nullptr);

    QListWidget* lboxSeenPIDs = nullptr;
    QListWidget* lboxPIDsToExtract = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnCustom = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

  public slots:
    void btnAddClick();
    void btnRemoveClick();
    void btnCustomClick();
    void btnClearClick();
    void btnOKClick();

  protected:
    void showEvent(QShowEvent* event) override;
    // The custom PID box and the refusal messages, replaceable so that tests can answer them.
    virtual std::optional<QString> AskCustomPID();
    virtual void ShowMessage(const QString& text);

  private:
    void FormShow();
    bool IsPIDInOutputPIDs(uint16_t PID) const;
    void AppendPID(uint16_t PID);

    const std::vector<uint16_t>& FSeenPIDs;
    std::vector<uint16_t>& FOutputPIDs;
};

// Shows the dialog modally; true when it was closed with OK (OutputPIDs then holds the chosen
// PIDs in the order of the list).
bool ExtractPIDsSetup(QWidget* parent, const std::vector<uint16_t>& SeenPIDs,
                      std::vector<uint16_t>& OutputPIDs);
