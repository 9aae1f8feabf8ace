// Seen PIDs and programs, and the Search menu.
#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <algorithm>
#include <memory>

#include "browse/PacketPicture.h"
#include "browser/SearchRunner.h"
#include "browser/StatusTexts.h"
#include "browser/TessalyForm.h"
#include "core/TextFormat.h"
#include "platform/DebugOut.h"

namespace {

const QString kNotFound = QStringLiteral("Not found");
const QString kNoFileLoaded = QStringLiteral("No file loaded.");

// A program's line in the seen list, sorted by its number rather than as text.
class ProgramItem : public QListWidgetItem {
  public:
    explicit ProgramItem(uint32_t program)
        : QListWidgetItem(QStringLiteral("# %1").arg(program)), program_(program) {}
    // Compares by number only when both items are ProgramItems, so # 9 sorts before # 10, where
    // text order would put # 10 first. Any other item falls back to the text comparison.
    bool operator<(const QListWidgetItem& other) const override {
        const auto* item = dynamic_cast<const ProgramItem*>(&other);
        return item ? program_ < item->program_ : QListWidgetItem::operator<(other);
    }

  private:
    uint32_t program_;
};

// Each predicate tests a section's table_id for RunTableSearch. For example, 0x50 passes IsEIT,
// which takes the whole range 0x4E to 0x6F.
bool IsNIT(int32_t t) {
    return t == 0x40 || t == 0x41;
}
bool IsSDT(int32_t t) {
    return t == 0x42 || t == 0x46;
}
bool IsBAT(int32_t t) {
    return t == 0x4A;
}
bool IsEIT(int32_t t) {
    return t >= 0x4E && t <= 0x6F;
}
bool IsRST(int32_t t) {
    return t == 0x71;
}
bool IsTDT(int32_t t) {
    return t == 0x70;
}
bool IsTOT(int32_t t) {
    return t == 0x73;
}

}  // namespace

void TTessalyForm::CheckAddSeenPID(uint16_t PID) {
    // The mask keeps the flag index below 0x2000. Each PID is listed once, in the order first
    // seen, as HexStr with width 4.
    if (FSeenPIDFlags[PID & 0x1FFF]) return;
    FSeenPIDFlags[PID & 0x1FFF] = true;
    FSeenPIDs.push_back(PID);
    lboxSeenPIDs->addItem(QString::fromStdString(HexStr(PID, 4)));
}

void TTessalyForm::CheckAddSeenProgram(uint32_t program) {
    // Programs are flagged by their low 16 bits, so two numbers that share those bits are listed
    // only once.
    if (FSeenProgramFlags[program & 0xFFFF]) return;
    FSeenProgramFlags[program & 0xFFFF] = true;
    FSeenPrograms.push_back(program);
    lboxSeenPrograms->addItem(new ProgramItem(program));
}

// The search starts at the selected row's packet, else at the first listed packet, else at byte 0
// when the list is empty.
int64_t TTessalyForm::SearchStartOffset() const {
    const int selected = SelectedRow();
    if (selected >= 0) return RowOffset(selected);
    if (FTSPacketsCount > 0) return RowOffset(0);
    return 0;
}

// The refresh starts at the hit, so row 0 holds the found packet when one was read there. The tree
// is refreshed for it and the scroll bar follows offset / FPacketLen.
void TTessalyForm::ShowHit(int64_t offset) {
    FCurrentPosition = offset;
    RefreshPosition(offset);
    SetScrollPosition(offset / FPacketLen);
    ListView1->setFocus();
    SelectRow(0);
    if (FTSPacketsCount > 0) RefreshTSPacket(RowOffset(0));
    ShowSelectionStatus();
}

bool TTessalyForm::SearchRunning() const {
    return FSearch->Running();
}

// The search runs on a thread of its own with its own decoders; the window shows its progress
// and Esc stops it. A new search or a change of file stops the running one first.
void TTessalyForm::RunSearch(const char* handler, bool fromNextPacket, const PacketQuery& query) {
    try {
        if (!FFileStream.IsOpen()) {
            ShowMessage(kNoFileLoaded);
            return;
        }
        StopSearch();
        // Any running search is stopped first. fromNextPacket moves the start on by one packet, so
        // a repeated search does not stop on the packet it starts from.
        const int64_t start = SearchStartOffset() + (fromNextPacket ? FPacketLen : 0);
        // The thread gets a pointer to FFileStream, not a copy. StopSearch runs before a new
        // search and before a reload.
        const File* file = &FFileStream;
        const int32_t length = FPacketLen;
        FSearch->Start(
            [file, length, start, query](const SearchControl& control) {
                return FindPacketForward(*file, length, start, query, control);
            },
            start, FFileSize);
        FCancelSearch->setEnabled(true);
        // The progress is the start offset as a percentage of the file size. For example, a start
        // at 50 MB in a 200 MB file shows 25, and a zero size shows 0 without a division.
        ShowNote(SearchProgressText(static_cast<int>(FFileSize > 0 ? start * 100 / FFileSize : 0)));
    } catch (...) {
        DebugOut(std::string("Error in TForm1.") + handler + " call...");
    }
}

// A cancelled search with no hit ends with a note only; Not found is shown only for a search that
// ran to its end without a hit.
void TTessalyForm::SearchFinished(qint64 hit, bool cancelled) {
    FCancelSearch->setEnabled(false);
    ShowNote(cancelled ? QStringLiteral("Search cancelled") : QString());
    if (hit >= 0)
        ShowHit(hit);
    else if (!cancelled)
        ShowMessage(kNotFound);
}

// Does nothing when no search object exists or none is running. It also disables the cancel
// command and clears the progress note.
void TTessalyForm::StopSearch() {
    if (FSearch == nullptr || !FSearch->Running()) return;
    FSearch->Cancel();
    FCancelSearch->setEnabled(false);
    ShowNote({});
}

void TTessalyForm::CancelSearch() {
    // Only requests cancellation; the cancel command and the note are not changed here.
    if (FSearch->Running()) FSearch->RequestCancel();
}

void TTessalyForm::RunTableSearch(const char* handler, uint16_t PID, bool (*accepts)(int32_t)) {
    // A packet of the PID whose section (started here or earlier) has a wanted table_id; the
    // search thread reads the sections with a reader of its own.
    auto reader = std::make_shared<TBigPSIParser>();
    // The stream is copied and the reader is shared through the query, so the search thread reads
    // sections with its own reader rather than the window's.
    const TSFileStream stream = FTSFileStream;
    RunSearch(handler, true,
              {.pid = PID,
               .match = [reader, stream, accepts](const TTransportStreamProgram&, int64_t offset) {
                   int32_t tableId = -1;
                   // A packet matches only when GetTableID reads a table_id at that offset and the
                   // predicate accepts it.
                   return reader->GetTableID(stream, offset, tableId) && accepts(tableId);
               }});
}

void TTessalyForm::FindnextPID1Click() {
    try {
        if (!FFileStream.IsOpen()) {
            ShowMessage(kNoFileLoaded);
            return;
        }
        const auto text =
            AskText(QStringLiteral("Find PID"), QStringLiteral("Enter valid PID (0x0000-0x1FFF)"),
                    QString::fromStdString(HexStr(FLastSearchedPID, 4)));
        if (!text) return;
        // Only 0x followed by exactly four characters passes, such as 0x0100; 0x100 or 256 is
        // refused before parsing. The four characters must then parse as hex and be at most
        // 0x1FFF, so 0x2000 is out of range.
        if (text->size() != 6 || !text->startsWith(QLatin1String("0x"))) {
            ShowMessage(QStringLiteral("PID must be in 0xXXXX format."));
            return;
        }
        bool ok = false;
        const uint value = text->mid(2).toUInt(&ok, 16);
        if (!ok) {
            ShowMessage(*text + QStringLiteral(" is invalid PID."));
            return;
        }
        if (value > 0x1FFF) {
            ShowMessage(*text + QStringLiteral(" is out of range."));
            return;
        }
        FLastSearchedPID = static_cast<uint16_t>(value);
        // Starts at the current packet itself, so the selected packet can be the hit.
        RunSearch("FindnextPID1Click", false, {.pid = FLastSearchedPID});
    } catch (...) {
        DebugOut("Error in TForm1.FindnextPID1Click call...");
    }
}

void TTessalyForm::Searchagain1Click() {
    // Skips the current packet, so repeated use steps from one hit of FLastSearchedPID to the
    // next.
    RunSearch("Searchagain1Click", true, {.pid = FLastSearchedPID});
}

void TTessalyForm::FindNextPAT1Click() {
    RunSearch("FindNextPAT1Click", true, {.pid = 0x0000});
}

void TTessalyForm::FindNextCAT1Click() {
    RunSearch("FindNextCAT1Click", true, {.pid = 0x0001});
}

void TTessalyForm::FindNextPayloadStart1Click() {
    RunSearch("FindNextPayloadStart1Click", true, {.payloadStart = true});
}

void TTessalyForm::FindNextPCR1Click() {
    RunSearch("FindNextPCR1Click", true,
              {.adaptationField = true, .match = [](const TTransportStreamProgram& p, int64_t) {
                   return p.AF.PCR_flag == 1;
               }});
}

void TTessalyForm::FindNextRandomAccessPoint1Click() {
    // The search thread's own scratch reader.
    auto reader = std::make_shared<TPesPictureReader>();
    const int32_t length = FPacketLen;
    // The query owns the reader through a shared_ptr, so the reader lives as long as the search
    // that uses it.
    RunSearch("FindNextRandomAccessPoint1Click", true,
              {.bytes = [reader, length](const uint8_t* packet, const uint8_t* end, int64_t) {
                  return reader->IsRandomAccess(packet, end, length);
              }});
}

void TTessalyForm::FindNextPMT1Click() {
    // The PAT in force at each packet, looked up by the search thread's own locator.
    auto pats = std::make_shared<TPATLocator>();
    // The locator starts from the PATs FBrowser has already found. At each offset it gives the PAT
    // in force, so a PID counts as a PMT only where that PAT lists it.
    pats->Open(FTSFileStream);
    pats->CopyStartFrom(FBrowser.PATs());
    RunSearch(
        "FindNextPMT1Click", true,
        {.payloadStart = true, .match = [pats](const TTransportStreamProgram& p, int64_t offset) {
             const TPATInForce* pat = pats->PATInForceAt(offset);
             return pat != nullptr && pat->IsPMT(p.PID);
         }});
}

// NIT sections come on PID 0x0010. SDT and BAT share 0x0011, and TDT and TOT share 0x0014, so they
// are told apart only by table_id.
void TTessalyForm::FindNextNIT1Click() {
    RunTableSearch("FindNextNIT1Click", 0x0010, IsNIT);
}
void TTessalyForm::FindNextSDT1Click() {
    RunTableSearch("FindNextSDT1Click", 0x0011, IsSDT);
}
void TTessalyForm::FindNextBAT1Click() {
    RunTableSearch("FindNextBAT1Click", 0x0011, IsBAT);
}
void TTessalyForm::FindNextEIT1Click() {
    RunTableSearch("FindNextEIT1Click", 0x0012, IsEIT);
}
void TTessalyForm::FindNextRST1Click() {
    RunTableSearch("FindNextRST1Click", 0x0013, IsRST);
}
void TTessalyForm::FindNextTDT1Click() {
    RunTableSearch("FindNextTDT1Click", 0x0014, IsTDT);
}
void TTessalyForm::FindNextTOT1Click() {
    RunTableSearch("FindNextTOT1Click", 0x0014, IsTOT);
}
