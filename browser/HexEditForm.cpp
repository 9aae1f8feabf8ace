/*
 * Shows Size bytes starting at Offset of a file in a grid of 16 bytes per row, lets the user
 * retype them, and writes changed bytes back on request. Rows are aligned to file offsets that are
 * multiples of 16, so the first and last rows can hold blank read-only cells outside the stretch.
 * An edit flows from ByteDelegate into StringGrid1SetEditText, which normalises the text, keeps
 * the byte in FChangedCells only while it differs from FBuffer, repaints the cell and refreshes
 * the row's characters. SaveChanges maps those cells back to file offsets.
 */
#include "browser/HexEditForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "browse/HexEditSave.h"
#include "core/TextFormat.h"
#include "platform/DebugOut.h"

namespace {

constexpr int kBytesPerRow = 16;

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Two upper-case hex digits, zero-padded: 0x0A gives "0A".
QString ByteText(uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

// The cell editor: two characters, upper case.
class ByteDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The mask upper-cases what is typed and expects two alphanumeric characters; letters past F
    // still pass it, so the form checks the digits again.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* edit = new QLineEdit(parent);
        edit->setInputMask(QStringLiteral(">NN"));
        return edit;
    }
    // Nothing is written to the model here; the form sets the cell text itself. Model rows count
    // from 0 while the form counts data rows from 1, hence the +1.
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        auto* form = qobject_cast<THexEditForm*>(parent());
        if (form)
            form->StringGrid1SetEditText(index.column(), index.row() + 1,
                                         static_cast<QLineEdit*>(editor)->text());
    }
};

}  // namespace

THexEditForm::THexEditForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Hex Edit"));
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setColumnCount(kColumns);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    StringGrid1->setFont(mono);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed |
                                 QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed);
    // The delegate's parent is this dialog, which is how setModelData finds the form.
    StringGrid1->setItemDelegate(new ByteDelegate(this));
    StringGrid1->installEventFilter(this);
    // Column 0 and the character column get empty titles; columns 1 to 16 are titled 00 to 0F.
    QStringList titles{QString()};
    for (int c = 0; c < kBytesPerRow; ++c) titles << ByteText(static_cast<uint8_t>(c));
    titles << QString();
    StringGrid1->setHorizontalHeaderLabels(titles);
    StringGrid1->setColumnWidth(0, 180);
    for (int c = 1; c <= kBytesPerRow; ++c) StringGrid1->setColumnWidth(c, 24);
    StringGrid1->setColumnWidth(kCharsColumn, 120);

    bbtnOK = new QPushButton(QStringLiteral("&Save Changes"), this);
    bbtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(bbtnOK, &QPushButton::clicked, this, &THexEditForm::bbtnOKClick);
    connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbtnOK);
    buttons->addWidget(bbtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1);
    layout->addLayout(buttons);
    resize(720, 420);
}

THexEditForm::~THexEditForm() {
    try {
        FChangedCells.clear();
        FBuffer.clear();
        FOwnStream.Close();  // only the stream the dialog opened itself
    } catch (...) {
        DebugOut("kvz: Error in THexEditForm.FormClose call...");
    }
}

void THexEditForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FShown keeps a later show, after the dialog is hidden and shown again, from rereading the
    // file and discarding edits.
    if (!FShown) FormShow();
}

void THexEditForm::FormShow() {
    try {
        FShown = true;
        // A caller's stream takes precedence; a file is opened here only when none was given and
        // FileName is set.
        if (FileStream == nullptr && !FileName.isEmpty() &&
            FOwnStream.Open(FileName.toStdString(), File::Mode::ReadWrite)) {
            FileStream = &FOwnStream;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FChangedCells.clear();
        // Example: Offset 0x1234 and Size 40 give lead 4 and rows (40 + 4 + 15) / 16 = 3; row 1
        // starts at 0x1230 with its first byte in column 5, row 2 is full and row 3 has byte cells
        // in columns 1 to 12.
        const int64_t lead = Offset % kBytesPerRow;
        const int rows = static_cast<int>((Size + lead + kBytesPerRow - 1) / kBytesPerRow);
        StringGrid1->setRowCount(rows);
        FBuffer.assign(static_cast<size_t>(std::max<int64_t>(Size, 0)), 0);
        int64_t got = 0;
        if (FileStream)
            got = std::max<int64_t>(0, FileStream->ReadAt(Offset, FBuffer.data(), FBuffer.size()));
        // The buffer shrinks to what was actually read, so a short read near the end of the file
        // turns trailing cells into non-byte cells, and a failed read leaves none.
        FBuffer.resize(static_cast<size_t>(got));
        for (int row = 1; row <= rows; ++row) {
            const int64_t rowOffset = Offset - lead + int64_t{row - 1} * kBytesPerRow;
            auto* offsetItem = new QTableWidgetItem(
                QStringLiteral("0x") +
                QStringLiteral("%1").arg(rowOffset, 16, 16, QLatin1Char('0')).toUpper());
            offsetItem->setFlags(Qt::ItemIsEnabled);
            StringGrid1->setItem(row - 1, 0, offsetItem);
            for (int col = 1; col <= kCharsColumn; ++col) {
                auto* item = new QTableWidgetItem;
                if (IsByteCell(col, row)) {
                    item->setText(ByteText(GetOriginalValue(col, row)));
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
                } else {
                    item->setFlags(Qt::ItemIsEnabled);
                }
                StringGrid1->setItem(row - 1, col, item);
            }
            UpdateRow(row);
        }
        setWindowTitle(QStringLiteral("Hex Edit") + AdditionalCaption);
        // Puts the cursor on the first byte of the stretch, column lead + 1.
        if (rows > 0) StringGrid1->setCurrentCell(0, static_cast<int>(lead) + 1);
        StringGrid1->setFocus();
        QApplication::restoreOverrideCursor();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        DebugOut("kvz: Error in THexEditForm.FormShow call...");
    }
}

// Offset from Offset for a 1-based row and grid column: with lead 4, column 5 of row 1 gives 0 and
// column 1 of row 2 gives 12.
int64_t THexEditForm::CellOffset(int ACol, int ARow) const {
    return int64_t{ARow - 1} * kBytesPerRow + (ACol - 1) - Offset % kBytesPerRow;
}

// Column 0, the character column and the title row are never byte cells; the others are only when
// they map inside FBuffer.
bool THexEditForm::IsByteCell(int ACol, int ARow) const {
    if (ACol < 1 || ACol > kBytesPerRow || ARow < 1) return false;
    const int64_t at = CellOffset(ACol, ARow);
    return at >= 0 && at < static_cast<int64_t>(FBuffer.size());
}

// FBuffer keeps the bytes as loaded and edits never change it, so it stays the reference for
// undoing edits and for saving.
uint8_t THexEditForm::GetOriginalValue(int ACol, int ARow) const {
    try {
        return IsByteCell(ACol, ARow) ? FBuffer[static_cast<size_t>(CellOffset(ACol, ARow))] : 0;
    } catch (...) {
        DebugOut("kvz: Error in THexEditForm.GetOriginalValue call...");
        return 0;
    }
}

QString THexEditForm::CellText(int ACol, int ARow) const {
    const QTableWidgetItem* item = StringGrid1->item(ARow - 1, ACol);
    return item ? item->text() : QString();
}

int THexEditForm::GetChangedCellIndex(int ACol, int ARow) const {
    for (size_t i = 0; i < FChangedCells.size(); ++i)
        if (FChangedCells[i].col == ACol && FChangedCells[i].row == ARow)
            return static_cast<int>(i);
    return -1;
}

// Keeps at most one entry per cell, and only while the value differs from the original: with an
// original 0x3F, typing 41 adds an entry and typing 3F again removes it, so the cell is painted
// plain again.
void THexEditForm::AddChangedCell(int ACol, int ARow, uint8_t Value) {
    try {
        const int index = GetChangedCellIndex(ACol, ARow);
        const bool original = Value == GetOriginalValue(ACol, ARow);
        if (index >= 0) {
            if (original)
                FChangedCells.erase(FChangedCells.begin() + index);
            else
                FChangedCells[static_cast<size_t>(index)].value = Value;
        } else if (!original) {
            FChangedCells.push_back({ACol, ARow, Value});
        }
        PaintCell(ACol, ARow);
    } catch (...) {
        DebugOut("kvz: Error in THexEditForm.AddChangedCell call...");
    }
}

// Changed cells are drawn white on red.
void THexEditForm::PaintCell(int ACol, int ARow) {
    QTableWidgetItem* item = StringGrid1->item(ARow - 1, ACol);
    if (item == nullptr) return;
    const bool changed = IsChanged(ACol, ARow);
    item->setBackground(changed ? QBrush(QColor(0xFF, 0x00, 0x00)) : QBrush());
    item->setForeground(changed ? QBrush(QColor(0xFF, 0xFF, 0xFF)) : QBrush());
}

// Cells outside the stretch ignore edits. The rest normalise to two hex digits: empty text or a
// non-hex first character gives "00", and one valid digit followed by nothing or a non-hex
// character is padded, so "a" or "AZ" becomes "A0".
void THexEditForm::StringGrid1SetEditText(int ACol, int ARow, const QString& Value) {
    if (!IsByteCell(ACol, ARow)) return;
    QString text = Value.toUpper();
    if (text.trimmed().isEmpty() || text.isEmpty() || !IsHexDigit(text[0])) {
        text = QStringLiteral("00");
    } else if (text.size() < 2 || !IsHexDigit(text[1])) {
        text = QString(text[0]) + QLatin1Char('0');
    } else {
        text = text.left(2);
    }
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || value > 0xFF) text = QStringLiteral("00");
    // UpdateRow builds the character column from cell text rather than FBuffer, so the new text
    // must be in place first.
    StringGrid1->item(ARow - 1, ACol)->setText(text);
    AddChangedCell(ACol, ARow, static_cast<uint8_t>(ok ? value : 0));
    UpdateRow(ARow);
}

// Each of the 16 byte columns adds one character, a space for a non-byte cell, so the characters
// stay lined up with the hex cells; text that fails to parse counts as 0.
void THexEditForm::UpdateRow(int ARow) {
    try {
        std::string chars;
        for (int col = 1; col <= kBytesPerRow; ++col) {
            if (!IsByteCell(col, ARow)) {
                chars += ' ';
                continue;
            }
            bool ok = false;
            const uint value = CellText(col, ARow).toUInt(&ok, 16);
            chars += PrintableChar(static_cast<uint8_t>(ok ? value : 0));
        }
        if (QTableWidgetItem* item = StringGrid1->item(ARow - 1, kCharsColumn))
            item->setText(QString::fromUtf8(chars.data(), static_cast<qsizetype>(chars.size())));
    } catch (...) {
        DebugOut("kvz: Error in THexEditForm.UpdateRow call...");
    }
}

// Turns the 0-based current cell into the form's 1-based row and column of the next byte, wrapping
// from column 16 to column 1 of the next row; past the last byte the cursor stays put.
void THexEditForm::MoveToNextByte() {
    int row = StringGrid1->currentRow() + 1;
    int col = StringGrid1->currentColumn() + 1;
    if (col > kBytesPerRow) {
        col = 1;
        ++row;
    }
    if (IsByteCell(col, row)) StringGrid1->setCurrentCell(row - 1, col);
}

bool THexEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter are consumed here and go no further, so they only step along the bytes.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            MoveToNextByte();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString THexEditForm::SaveChanges() {
    try {
        if (FileStream == nullptr)
            return QStringLiteral("The changes could not be saved; the file is not open.");
        // Rows start at Offset rounded down to a multiple of 16, so a cell's file offset is base +
        // (row - 1) * 16 + (col - 1); with Offset 0x1234, column 5 of row 1 is 0x1234.
        const int64_t base = Offset - Offset % kBytesPerRow;
        std::vector<ByteChange> changes;
        changes.reserve(FChangedCells.size());
        for (const ChangedCell& c : FChangedCells)
            changes.push_back({base + int64_t{c.row - 1} * kBytesPerRow + (c.col - 1), c.value,
                               GetOriginalValue(c.col, c.row)});
        const ByteSaveResult saved = SaveByteChanges(*FileStream, changes);
        const QString error = QString::fromStdString(saved.error);
        switch (saved.outcome) {
            case ByteSaveOutcome::Saved:
                return {};
            case ByteSaveOutcome::LeftUnchanged:
                return QStringLiteral(
                           "The changes could not be saved; the file was left unchanged.\n") +
                       error;
            case ByteSaveOutcome::PartlyChanged:
                // Falls out of the switch to the message for a file that may be partly written.
                break;
        }
        return QStringLiteral(
                   "The changes could not be saved, and the bytes already written could not be "
                   "put back: the file may be partly changed.\n") +
               error;
    } catch (...) {
        DebugOut("kvz: Error in THexEditForm.SaveChanges call...");
        return QStringLiteral("The changes could not be saved.");
    }
}

void THexEditForm::bbtnOKClick() {
    try {
        // The dialog closes as accepted on every path, even when nothing was saved or the user
        // answered No, so EditFile's true reports only that the button was pressed.
        if (FChangedCells.empty()) {
            ShowMessage(QStringLiteral("No changes to be saved."));
        } else if (Confirm(QStringLiteral("This action will permanently change the file content. "
                                          "Are you sure you want to save all changes?"))) {
            const QString error = SaveChanges();
            if (!error.isEmpty()) ShowMessage(error);
        }
        accept();
    } catch (...) {
        DebugOut("kvz: Error in THexEditForm.bbtnOKClick call...");
    }
}

void THexEditForm::ShowMessage(const QString& text) {
    QMessageBox::information(this, windowTitle(), text);
}

// Any answer other than Yes, including closing the box, counts as a refusal.
bool THexEditForm::Confirm(const QString& text) {
    return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// A null stream is refused before any dialog is built; FileName stays empty, so the form never
// opens a stream of its own and works only on the caller's.
bool EditFile(File* FileStream, const QString& AdditionalCaption, int64_t Offset, int64_t Size,
              QWidget* parent) {
    try {
        if (FileStream == nullptr) {
            DebugOut("kvz: Error in EditFile - invalid filestream.");
            return false;
        }
        THexEditForm form(parent);
        form.FileStream = FileStream;
        form.Offset = Offset;
        form.Size = Size;
        form.AdditionalCaption = AdditionalCaption;
        return form.exec() == QDialog::Accepted;
    } catch (...) {
        DebugOut("kvz: Error in EditFile call...");
        return false;
    }
}
