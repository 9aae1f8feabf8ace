/*
 * Shows one screen of a file as hex lines in a plain text edit. It keeps a separate scroll bar, a
 * packet highlight and a field highlight in step with that screen. OpenFile and RefreshFileData
 * lead to Show, which reads the screen's bytes from a 16-byte boundary, rewrites the whole text,
 * records FShownStart and FShownLines, redraws both highlights and moves the bar in proportion to
 * the offset. Keys, scroll bar actions and resizes all come back to Show through MoveTo or
 * FLastRefreshOffset, and OffsetAt turns a clicked text position back into a file offset. Init has
 * to run before a non-empty file is opened, because Show uses the edit and the bar without
 * checking them.
 */
#include "browser/HexView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <vector>

#include "core/TextFormat.h"
#include "platform/DebugOut.h"

namespace {

// Line height in pixels that Lines() assumes when it turns the viewport height into a line count.
constexpr int kPixelsPerLine = 16;

// Builds one text line: "0x", the line's offset as 16 upper-case hex digits, three blanks and the
// dump text, so the pairs start at kPairsColumn (2 + 16 + 3 = 21). For offset 0x1A0 the prefix is
// "0x00000000000001A0   ". toUpper applies only to the digits, so the x stays lower case.
QString LineText(int64_t offset, const std::string& bytes) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(offset, 16, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral("   ") +
           QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// Any exception from closing is logged and dropped here, because an exception leaving a destructor
// ends the program.
THexView::~THexView() {
    try {
        FFileStream.Close();
    } catch (...) {
        DebugOut("kvz: Error in THexView.Destroy call...");
    }
}

// Returns E_FAIL for a null edit or bar and changes no state. Filters go on both the edit (key
// presses) and its viewport (resizes and mouse presses), and eventFilter tells them apart by
// `watched`. The bar's 0..kScrollRange scale stands for the whole file, and CustomScrollEvent
// turns each of its actions into a move of the view.
HRESULT THexView::Init(QPlainTextEdit* RichEdit, QScrollBar* ScrollBar) {
    try {
        if (RichEdit == nullptr || ScrollBar == nullptr) return E_FAIL;
        FRichEdit = RichEdit;
        FScrollBar = ScrollBar;
        FRichEdit->installEventFilter(this);
        FRichEdit->viewport()->installEventFilter(this);
        // The view holds one screen: its own scroll bar would only move inside that screen.
        FRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A fixed-pitch font keeps the pairs and characters of every line under each other.
        QFont font(QStringLiteral("Courier New"), 10);
        font.setStyleHint(QFont::Monospace);
        FRichEdit->setFont(font);
        FScrollBar->setSingleStep(1);
        FScrollBar->setPageStep(1);
        FScrollBar->setRange(0, kScrollRange);
        FScrollBar->setValue(0);
        connect(FScrollBar, &QScrollBar::actionTriggered, this, &THexView::CustomScrollEvent);
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in THexView.Init call...");
        return E_FAIL;
    }
}

// Any open file is closed first, so a failed open leaves the view empty rather than showing the
// old file. The size is clamped at 0, and the remembered offset is cleared so that
// RefreshFileData(0) is not skipped as a repeat. An empty file shows nothing, since offset 0 is
// not below a size of 0.
HRESULT THexView::OpenFile(const QString& FileName) {
    try {
        CloseFile();
        if (!FileExists(FileName.toStdString())) return E_FAIL;
        if (!FFileStream.Open(FileName.toStdString(), File::Mode::Read)) return E_FAIL;
        FFileSize = std::max<int64_t>(0, FFileStream.Size());
        FLastRefreshOffset = -1;
        RefreshFileData(0);
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in THexView.OpenFile call...");
        return E_FAIL;
    }
}

// Resets the size, the shown lines and the remembered offset, so later refreshes, selections and
// OffsetAt see no file. The edit is cleared only when Init has set it.
HRESULT THexView::CloseFile() {
    try {
        FFileStream.Close();
        FFileSize = 0;
        FLastRefreshOffset = -1;
        FShownLines = 0;
        if (FRichEdit) FRichEdit->clear();
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in THexView.CloseFile call...");
        return E_FAIL;
    }
}

// Ignored while no file is open. Dropping the remembered offset makes the next RefreshFileData run
// even for the old offset, and a RefreshFileData(-1) then starts from offset 0.
void THexView::SetFileSize(int64_t Size) {
    if (!FFileStream.IsOpen()) return;
    FFileSize = std::max<int64_t>(0, Size);
    FLastRefreshOffset = -1;  // the next refresh reads again
}

// Divides the viewport height by kPixelsPerLine, takes one line off and keeps at least 1. A
// 400-pixel viewport gives 400 / 16 - 1 = 24 lines. Without an edit the result is 1.
int THexView::Lines() const {
    if (FRichEdit == nullptr) return 1;
    return std::max(1, FRichEdit->viewport()->height() / kPixelsPerLine - 1);
}

// Offsets at or past the end, and a repeat of the shown offset, are ignored. Any negative offset
// means the remembered offset again, or 0 if there is none. Example: after showing 0x200,
// RefreshFileData(-1) calls Show(0x200), while RefreshFileData(0x200) does nothing.
void THexView::RefreshFileData(int64_t Offset) {
    try {
        if (!FFileStream.IsOpen()) return;
        if (Offset >= FFileSize || (Offset >= 0 && Offset == FLastRefreshOffset)) return;
        if (Offset < 0) Offset = std::max<int64_t>(FLastRefreshOffset, 0);
        Show(Offset);
    } catch (...) {
        DebugOut("kvz: Error in THexView.RefreshFileData call...");
    }
}

// Repaints the whole screen from Offset. The first line starts at Offset rounded down to 16 bytes
// (0x1234 gives 0x1230), but FLastRefreshOffset keeps Offset itself, so keys step from the exact
// byte. Near the end of the file fewer bytes come back, and FShownLines holds the lines the dump
// actually produced; Highlight, OffsetAt and SetFieldSelection all rely on that count.
void THexView::Show(int64_t Offset) {
    const int lines = Lines();
    const int64_t start = Offset - Offset % kBytesPerLine;
    std::vector<uint8_t> bytes(static_cast<size_t>(lines) * kBytesPerLine);
    // A failed read (a negative count) is treated as zero bytes, which gives an empty screen.
    const int64_t got = std::max<int64_t>(0, FFileStream.ReadAt(start, bytes.data(), bytes.size()));
    std::vector<std::string> dump;
    MemToStrLines2(bytes.data(), got, &dump);
    QStringList text;
    for (size_t i = 0; i < dump.size(); ++i)
        text << LineText(start + static_cast<int64_t>(i) * kBytesPerLine, dump[i]);
    FRichEdit->setPlainText(text.join(QLatin1Char('\n')));
    FShownStart = start;
    FShownLines = static_cast<int>(dump.size());

    // The packet highlight is added before the field's, so the field's lies over it where the two
    // overlap.
    QList<QTextEdit::ExtraSelection> selections;
    Highlight(FSelectionStartOffset, FSelectionLength, false, selections);
    Highlight(FFieldStartOffset, FFieldLength, true, selections);
    FRichEdit->setExtraSelections(selections);

    FLastRefreshOffset = Offset;
    // While CustomScrollEvent is moving the view, the bar already shows the user's position and is
    // left alone. Otherwise the bar is set in proportion: offset 500 of a 1000-byte file gives
    // 100000 * 500 / 1000 = 50000. The product is taken in 64 bits because it passes the int range
    // for offsets over about 21 KB. The blocker keeps setValue from emitting the bar's signals.
    if (!FMovingScrollBar && FFileSize > 0) {
        const QSignalBlocker block(FScrollBar);
        FScrollBar->setValue(static_cast<int>(int64_t{kScrollRange} * Offset / FFileSize));
    }
}

// Adds, for every shown line overlapping [start, start + length), the pairs (with the blanks
// between them) and the characters of the bytes it holds.
void THexView::Highlight(int64_t start, int64_t length, bool field,
                         QList<QTextEdit::ExtraSelection>& selections) const {
    // An empty or negative length adds nothing, which is how ClearSelection and a zero field
    // length remove a highlight.
    if (length <= 0) return;
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    if (field) {
        // The field over the packet: white on dark orange, unmistakable against the yellow.
        format.setForeground(QColor(0xFF, 0xFF, 0xFF));
        format.setBackground(QColor(0xD0, 0x50, 0x00));
    } else {
        format.setForeground(QColor(0x00, 0x00, 0xFF));
        format.setBackground(QColor(0xFF, 0xFF, 0xA0));
    }
    // Each shown line is clipped to the range. Example: start 0x1235 and length 4 on the line at
    // 0x1230 give first 5 and count 4. The pairs mark then starts at column 21 + 15 = 36 and is 11
    // characters wide, and the characters mark starts at 71 + 5 = 76 and is 4 wide.
    const int64_t end = start + length;
    for (int line = 0; line < FShownLines; ++line) {
        const int64_t lineStart = FShownStart + int64_t{line} * kBytesPerLine;
        const int64_t from = std::max(start, lineStart);
        const int64_t to = std::min(end, lineStart + kBytesPerLine);
        if (from >= to) continue;
        const QTextBlock block = FRichEdit->document()->findBlockByNumber(line);
        const int first = static_cast<int>(from - lineStart);
        const int count = static_cast<int>(to - from);
        auto add = [&](int column, int width) {
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + column);
            cursor.setPosition(block.position() + column + width, QTextCursor::KeepAnchor);
            selections.append({cursor, format});
        };
        // Each byte takes three characters in the pairs area (two digits and a blank). The width
        // drops the last blank so the mark ends on a digit.
        add(kPairsColumn + 3 * first, 3 * count - 1);
        add(kCharsColumn + first, count);
    }
}

// Setting the packet also drops the field highlight (FFieldLength 0). The screen is redrawn at the
// current offset only once something has been shown.
void THexView::SetSelection(int64_t StartOffset, int64_t Length) {
    FSelectionStartOffset = StartOffset;
    FSelectionLength = std::max<int64_t>(0, Length);
    FFieldLength = 0;
    if (FLastRefreshOffset >= 0 && FFileStream.IsOpen()) Show(FLastRefreshOffset);
}

// Zero length makes Highlight skip the packet, and SetSelection also drops the field.
void THexView::ClearSelection() {
    SetSelection(0, 0);
}

// A field that is not wholly on screen, and starts inside the file, moves the view so that its
// line is the first one shown. Otherwise the screen is redrawn in place. Example: showing 0x1000
// with 24 lines ends at 0x1180, so a 32-byte field at 0x1170 (ending at 0x1190) calls
// Show(0x1170).
void THexView::SetFieldSelection(int64_t StartOffset, int64_t Length) {
    if (!FFileStream.IsOpen()) return;
    FFieldStartOffset = StartOffset;
    FFieldLength = std::max<int64_t>(0, Length);
    const int64_t shownEnd = FShownStart + int64_t{FShownLines} * kBytesPerLine;
    const bool visible = StartOffset >= FShownStart && StartOffset + Length <= shownEnd;
    if (FFieldLength > 0 && !visible && StartOffset < FFileSize)
        Show(StartOffset);
    else if (FLastRefreshOffset >= 0)
        Show(FLastRefreshOffset);
}

// Maps a text position back to a byte. In the pairs area each byte owns three columns, its blank
// included, so column 38 gives (38 - 21) / 3 = 5. In the characters area each byte owns one
// column. Columns 69 and 70 between the two areas, the offset header and positions past the file's
// last byte all give -1.
int64_t THexView::OffsetAt(int line, int column) const {
    if (line < 0 || line >= FShownLines) return -1;
    int index = -1;
    if (column >= kPairsColumn && column < kPairsColumn + 3 * kBytesPerLine)
        index = (column - kPairsColumn) / 3;
    else if (column >= kCharsColumn && column < kCharsColumn + kBytesPerLine)
        index = column - kCharsColumn;
    if (index < 0) return -1;
    const int64_t offset = FShownStart + int64_t{line} * kBytesPerLine + index;
    return offset < FFileSize ? offset : -1;
}

// Skips the redraw when the view already stands at that offset.
void THexView::MoveTo(int64_t offset) {
    if (offset != FLastRefreshOffset) Show(offset);
}

// Handled keys move by one line (16 bytes) or one screen (16 * Lines()) from the remembered
// offset, clamped to the file. With 24 lines and the view at 0x40, Page Down goes to 0x40 + 384 =
// 0x1C0 unless that passes the last byte. Returns true for the six handled keys so eventFilter
// consumes them, and false for any other key so the edit gets it.
bool THexView::FRichEditKeyDown(int key) {
    try {
        const int64_t last = std::max<int64_t>(FLastRefreshOffset, 0);
        const int64_t page = int64_t{kBytesPerLine} * Lines();
        const int64_t lastByte = FFileSize - 1;
        switch (key) {
            case Qt::Key_Up:
                MoveTo(std::max<int64_t>(last - kBytesPerLine, 0));
                return true;
            case Qt::Key_Down:
                MoveTo(std::min(last + kBytesPerLine, lastByte));
                return true;
            case Qt::Key_PageUp:
                MoveTo(std::max<int64_t>(last - page, 0));
                return true;
            case Qt::Key_PageDown:
                MoveTo(std::min(last + page, lastByte));
                return true;
            case Qt::Key_Home:
                MoveTo(0);
                return true;
            case Qt::Key_End:
                MoveTo(lastByte);
                return true;
            default:
                return false;
        }
    } catch (...) {
        DebugOut("kvz: Error in THexView.FRichEditKeyDown call...");
        return false;
    }
}

// Turns a bar action into a move of the view. FMovingScrollBar marks the move, so Show leaves the
// bar where the user put it and a nested call returns at once. The catch clears the flag again so
// that a failure does not lock the bar.
void THexView::CustomScrollEvent(int action) {
    try {
        if (FMovingScrollBar || !FFileStream.IsOpen() || FFileSize <= 0) return;
        FMovingScrollBar = true;
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                FRichEditKeyDown(Qt::Key_Up);
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                FRichEditKeyDown(Qt::Key_Down);
                break;
            case QAbstractSlider::SliderPageStepSub:
                FRichEditKeyDown(Qt::Key_PageUp);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                FRichEditKeyDown(Qt::Key_PageDown);
                break;
            case QAbstractSlider::SliderToMinimum:
                MoveTo(0);
                break;
            case QAbstractSlider::SliderToMaximum:
                MoveTo(FFileSize - 1);
                break;
            case QAbstractSlider::SliderMove:
                // A drag maps the slider position back to an offset, clamped to the last byte. In
                // a 1,000,000-byte file, position 25000 gives 250000, and position 100000 would
                // give the size itself without the clamp.
                MoveTo(std::min(FFileSize * FScrollBar->sliderPosition() / kScrollRange,
                                FFileSize - 1));
                break;
            default:
                break;
        }
        FMovingScrollBar = false;
        // Steps land where the view went, not where the bar would have stepped to.
        if (action != QAbstractSlider::SliderMove)
            FScrollBar->setSliderPosition(
                static_cast<int>(int64_t{kScrollRange} * FLastRefreshOffset / FFileSize));
        // Focus goes back to the edit so the next arrow keys reach eventFilter.
        FRichEdit->setFocus();
    } catch (...) {
        FMovingScrollBar = false;
        DebugOut("kvz: Error in THexView.CustomScrollEvent call...");
    }
}

// Does nothing until Init has run and a file is open. Key combinations with Shift pass through to
// the edit untouched. Resizes and mouse presses always return false, so the edit still handles
// them after the view has reacted.
bool THexView::eventFilter(QObject* watched, QEvent* event) {
    if (FRichEdit == nullptr || !FFileStream.IsOpen()) return false;
    if (watched == FRichEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ShiftModifier) return false;
        return FRichEditKeyDown(key->key());
    }
    // A taller or shorter pane shows more or fewer lines of the same place.
    if (watched == FRichEdit->viewport() && event->type() == QEvent::Resize &&
        FLastRefreshOffset >= 0 && Lines() != FShownLines) {
        Show(FLastRefreshOffset);
    }
    // The click is mapped to the byte under it through the cursor's block (the screen line) and
    // its position in the block (the column). A click off any byte emits nothing.
    if (watched == FRichEdit->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QTextCursor cursor = FRichEdit->cursorForPosition(mouse->position().toPoint());
        const int64_t offset = OffsetAt(cursor.blockNumber(), cursor.positionInBlock());
        if (offset >= 0) emit ByteClicked(offset);
    }
    return false;
}
