#pragma once
// The hex edit dialog: a grid of the bytes of a stretch of the file, editable in place; changed
// bytes are drawn red and written back by "Save Changes".
#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/File.h"

class QPushButton;
class QTableWidget;

class THexEditForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kColumns = 18;
    static constexpr int kCharsColumn = 17;

    explicit THexEditForm(QWidget* parent = nullptr);
    ~THexEditForm() override;

    // The stream that is read and written (not owned); without one, FileName is opened.
    File* FileStream = nullptr;
    QString FileName;
    int64_t Offset = 0;
    int64_t Size = 0;
    QString AdditionalCaption;

    QTableWidget* StringGrid1 = nullptr;
    QPushButton* bbtnOK = nullptr;
    QPushButton* bbtnCancel = nullptr;

    // Lays the grid out and reads the bytes; done when the dialog is shown.
    void FormShow();
    // A cell's text after an edit, as the grid's own editor hands it over. Row and column
    // count as in the grid: row 0 holds the titles, column 0 the line offsets.
    void StringGrid1SetEditText(int ACol, int ARow, const QString& Value);
    void bbtnOKClick();
    int ChangedCount() const { return static_cast<int>(FChangedCells.size()); }
    bool IsChanged(int ACol, int ARow) const { return GetChangedCellIndex(ACol, ARow) >= 0; }
    QString CellText(int ACol, int ARow) const;
    // True when the byte cell holds a byte of the stretch.
    bool IsByteCell(int ACol, int ARow) const;

  protected:
    virtual void ShowMessage(const QString& text);
    virtual bool Confirm(const QString& text);
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct ChangedCell {
        int col;
        int row;
        uint8_t value;
    };

    void AddChangedCell(int ACol, int ARow, uint8_t Value);
    int GetChangedCellIndex(int ACol, int ARow) const;
    uint8_t GetOriginalValue(int ACol, int ARow) const;
    int64_t CellOffset(int ACol, int ARow) const;
    void UpdateRow(int ARow);
    void PaintCell(int ACol, int ARow);
    // Writes every change, flushes it to the disk, and puts the original bytes back when any
    // write fails; the message for the user, empty on success.
    QString SaveChanges();
    void MoveToNextByte();

    File FOwnStream;
    std::vector<ChangedCell> FChangedCells;
    std::vector<uint8_t> FBuffer;
    bool FShown = false;
};

// Shows the dialog modally on `FileStream` and returns true when it closed with "Save Changes".
bool EditFile(File* FileStream, const QString& AdditionalCaption, int64_t Offset, int64_t Size,
              QWidget* parent = nullptr);
