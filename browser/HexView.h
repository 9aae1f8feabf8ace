#pragma once
// The hex view of the open file: one screen of 16-byte lines read from its own handle, the
// packet of the detail tree highlighted, a second highlight for the selected field, and a
// scroll bar that locates the shown offset in the whole file.
#include <QList>
#include <QObject>
#include <QString>
#include <QTextEdit>
#include <cstdint>

#include "platform/File.h"
#include "platform/Result.h"

class QPlainTextEdit;
class QScrollBar;

class THexView : public QObject {
    Q_OBJECT
  public:
    static constexpr int kBytesPerLine = 16;
    static constexpr int kScrollRange = 100000;
    // Character positions in a line: "0x", 16 digits, three blanks, then the pairs, then the
    // characters after the pairs' 50 columns.
    static constexpr int kPairsColumn = 21;
    static constexpr int kCharsColumn = 71;

    THexView() = default;
    ~THexView() override;

    HRESULT Init(QPlainTextEdit* RichEdit, QScrollBar* ScrollBar);
    HRESULT OpenFile(const QString& FileName);
    // Shows the file from Offset (-1: the current offset again).
    void RefreshFileData(int64_t Offset);
    void SetSelection(int64_t StartOffset, int64_t Length);
    void ClearSelection();
    // The bytes of the selected field, drawn over the packet's; shown when off screen.
    void SetFieldSelection(int64_t StartOffset, int64_t Length);
    HRESULT CloseFile();
    // The file's size changed (a reload, a cut): shows no byte past `Size`.
    void SetFileSize(int64_t Size);
    HRESULT Done() { return S_OK; }

    int64_t LastRefreshOffset() const { return FLastRefreshOffset; }
    int64_t FieldStartOffset() const { return FFieldStartOffset; }
    // The highlighted packet: its first byte and length (0 for none).
    int64_t SelectionStart() const { return FSelectionStartOffset; }
    int64_t SelectionLength() const { return FSelectionLength; }
    int64_t FieldLength() const { return FFieldLength; }
    int64_t FileSize() const { return FFileSize; }
    // Number of lines one screen shows.
    int Lines() const;
    // The file offset of the byte at a text position, or -1 for none.
    int64_t OffsetAt(int line, int column) const;

  signals:
    // A byte of the file was clicked.
    void ByteClicked(int64_t offset);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Show(int64_t Offset);
    void Highlight(int64_t start, int64_t length, bool field,
                   QList<QTextEdit::ExtraSelection>& selections) const;
    bool FRichEditKeyDown(int key);
    void CustomScrollEvent(int action);
    void MoveTo(int64_t offset);

    QPlainTextEdit* FRichEdit = nullptr;
    QScrollBar* FScrollBar = nullptr;
    File FFileStream;
    int64_t FFileSize = 0;
    int64_t FLastRefreshOffset = -1;
    int64_t FShownStart = 0;  // file offset of the first line shown
    int FShownLines = 0;
    int64_t FSelectionStartOffset = 0;
    int64_t FSelectionLength = 0;
    int64_t FFieldStartOffset = 0;
    int64_t FFieldLength = 0;
    bool FMovingScrollBar = false;
};
