// The status bar (the open file, the selected packet, notes and search progress) and Go To.
#include <QItemSelectionModel>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

#include "browser/StatusTexts.h"
#include "browser/TessalyForm.h"
#include "platform/DebugOut.h"

// Builds the three status parts once. The note gets stretch factor 1, so it fills the left side.
// Selection and document are permanent widgets on the right, where temporary status bar messages
// do not cover them. The selection text follows the list's current row through the selection
// model's signal, so ListView1 must already have its selection model when this runs.
void TTessalyForm::BuildStatusBar() {
    FStatusNote = new QLabel;
    FStatusSelection = new QLabel;
    FStatusDocument = new QLabel;
    for (QLabel* label : {FStatusNote, FStatusSelection, FStatusDocument}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setContentsMargins(6, 0, 6, 0);  // the three parts stand apart
    }
    statusBar()->addWidget(FStatusNote, 1);
    statusBar()->addPermanentWidget(FStatusSelection);
    statusBar()->addPermanentWidget(FStatusDocument);
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowSelectionStatus(); });
}

// The document part is emptied when no file is open. The selection part is refreshed afterwards
// because it depends on the same packet length and junk length.
void TTessalyForm::ShowDocumentStatus() {
    FStatusDocument->setText(FFileStream.IsOpen() ? DocumentStatusText(FPacketLen, FStartJunkLen,
                                                                       FPacketCount, FFileSize)
                                                  : QString());
    ShowSelectionStatus();
}

void TTessalyForm::ShowSelectionStatus() {
    const int row = SelectedRow();
    // Clears on no open file, no selected row (-1) or a packet length of zero or less; the last
    // case also keeps the division below from dividing by zero.
    if (!FFileStream.IsOpen() || row < 0 || FPacketLen <= 0) {
        FStatusSelection->clear();
        return;
    }
    // The packet index is the row's offset minus the leading junk, divided by the packet length;
    // e.g. offset 1884 with 4 junk bytes and 188-byte packets gives (1884 - 4) / 188 = 10.
    const int64_t offset = RowOffset(row);
    FStatusSelection->setText(
        SelectionStatusText((offset - FStartJunkLen) / FPacketLen, offset, FPacketLen));
}

// Only an empty text is held back during a running search; any non-empty note still replaces the
// shown text.
void TTessalyForm::ShowNote(const QString& text) {
    // A search's progress stays until it ends, whatever the list shows meanwhile.
    if (FSearch != nullptr && SearchRunning() && text.isEmpty()) return;
    FStatusNote->setText(text);
}

// These three readers give the texts currently shown in each status part.
QString TTessalyForm::StatusDocumentText() const {
    return FStatusDocument->text();
}
QString TTessalyForm::StatusSelectionText() const {
    return FStatusSelection->text();
}
QString TTessalyForm::StatusNoteText() const {
    return FStatusNote->text();
}

// Go To: a packet number, or a file offset in hexadecimal; the list then starts at that packet
// (at the first packet from that offset on) and selects it.
void TTessalyForm::GoTo1Click() {
    try {
        if (!FFileStream.IsOpen()) {
            ShowMessage(QStringLiteral("No file loaded."));
            return;
        }
        const auto text = AskText(
            QStringLiteral("Go To"),
            QStringLiteral("Packet number (for example 1500) or file offset (for example 0x46500)"),
            QString());
        if (!text) return;
        const QString input = text->trimmed();
        bool ok = false;
        int64_t offset = -1;
        // A "0x" prefix, in either case, selects a hexadecimal file offset; any other text is read
        // as a decimal packet number.
        if (input.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            offset = input.mid(2).toLongLong(&ok, 16);
            // Offsets at or past the file size are refused with the size shown; a negative result
            // passes here and is caught by the offset < 0 test below.
            if (ok && offset >= FFileSize) {
                ShowMessage(QStringLiteral("%1 lies beyond the end of the file (%2 bytes).")
                                .arg(input, GroupedNumber(FFileSize)));
                return;
            }
        } else {
            const int64_t packet = input.toLongLong(&ok, 10);
            // E.g. with 1000 packets, input 1000 is refused and the message names 999 as the last
            // packet.
            if (ok && packet >= FPacketCount) {
                ShowMessage(QStringLiteral("Packet %1 is beyond the last packet (%2).")
                                .arg(input, GroupedNumber(FPacketCount - 1)));
                return;
            }
            // E.g. packet 1500 with 4 junk bytes and 188-byte packets gives 4 + 1500 * 188 =
            // 282004.
            offset = FStartJunkLen + packet * FPacketLen;
        }
        // Catches text neither branch could parse and negative numbers from either branch.
        if (!ok || offset < 0) {
            ShowMessage(
                QStringLiteral("%1 is neither a packet number nor an offset such as 0x1F400.")
                    .arg(input));
            return;
        }
        StopSearch();
        ShowHit(offset);
    } catch (...) {
        // Any exception is only logged, so a failed Go To leaves the form as it was.
        DebugOut("Error in TForm1.GoTo1Click call...");
    }
}
