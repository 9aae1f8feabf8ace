// The file changing under the window: File > Reload for a capture still being recorded, a file
// cut by another program, and reads that fail (a bad sector, a disk gone away).
#include <QLabel>
#include <QScrollBar>
#include <algorithm>

#include "browser/HexView.h"
#include "browser/StatusTexts.h"
#include "browser/TessalyForm.h"
#include "platform/DebugOut.h"

void TTessalyForm::ShowFileSize() {
    FTSFileStream = FBrowser.FileStream();
    FFileSize = FTSFileStream.Size;
    FPacketCount = FBrowser.PacketCount();
    FScroll.SetPacketCount(FPacketCount);
    FInnerRefresh = true;
    ScrollBar1->setMinimum(0);
    ScrollBar1->setMaximum(FScroll.Maximum());
    FInnerRefresh = false;
    if (FHexView) FHexView->SetFileSize(FFileSize);
    ShowDocumentStatus();
}

void TTessalyForm::FollowFileSize() {
    const TFileSizeChange change = FBrowser.FollowShrink();
    if (change.Shrank()) {
        FFileNote = ShorterFileStatusText(change.Before, change.Now);
        ShowFileSize();
        // A position past the new end shows the last packets rather than nothing.
        if (FCurrentPosition > LastPagePosition()) {
            FCurrentPosition = LastPagePosition();
            SetScrollPosition((FCurrentPosition - FStartJunkLen) / FPacketLen);
        }
    } else if (change.Grew()) {
        FFileNote = GrownFileStatusText(change.Now);
    }
}

int64_t TTessalyForm::LastPagePosition() const {
    const int64_t last = std::max<int64_t>(0, FPacketCount - std::max(FRowsCount, 1));
    return FStartJunkLen + last * FPacketLen;
}

bool TTessalyForm::ShowReadFailure() {
    const auto failure = FBrowser.TakeReadFailure();
    if (!failure) return false;
    FStatusNote->setText(ReadFailureStatusText(failure->Offset, failure->Error));
    return true;
}

void TTessalyForm::Reload1Click() {
    try {
        if (!FFileStream.IsOpen()) {
            ShowMessage(QStringLiteral("No file loaded."));
            return;
        }
        StopSearch();  // its thread knows the old size
        const int64_t before = FPacketCount;
        const int row = SelectedRow();
        FBrowser.Reload();
        FFileNote.clear();
        ShowFileSize();
        // The same place and the same row; a place past a new, shorter end moves back.
        FCurrentPosition = std::min(FCurrentPosition, LastPagePosition());
        RefreshPosition(FCurrentPosition);
        SetScrollPosition((FCurrentPosition - FStartJunkLen) / FPacketLen);
        if (row >= 0) SelectRow(std::min(row, FTSPacketsCount - 1));
        RefreshSelectedPacket();
        ShowSelectionStatus();
        if (!ShowReadFailure()) ShowNote(ReloadStatusText(before, FPacketCount));
    } catch (...) {
        DebugOut("Error in TForm1.Reload1Click call...");
    }
}
