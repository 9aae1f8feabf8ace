#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>

#include "browse/PacketBrowser.h"
#include "browse/PacketSearch.h"
#include "browser/FileToolWindow.h"
#include "browser/FormSettings.h"
#include "browser/PacketScroll.h"
#include "operations/OperationRun.h"
#include "operations/PESExtraction.h"
#include "platform/File.h"
#include "platform/Lock.h"
#include "validation/PacketOffsetLink.h"

#include <optional>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QSplitter;
class QTableView;
class QTreeView;
class QWidget;
class FieldTreeModel;
class OperationRunner;
class PacketListModel;
class QModelIndex;
class THexView;
class QLabel;
class QShortcut;
class SearchRunner;
class TMediaValidationForm;
class TStreamOverviewForm;
class TTablesForm;
class TEpgForm;

// The main window: holds at most one open transport stream, the document.
class TTessalyForm : public QMainWindow {
    Q_OBJECT
  public:
    explicit TTessalyForm(QString commandLineFile = {}, QWidget* parent = nullptr);
    ~TTessalyForm() override;

    // Opens `FileName` as the document; false (the open document kept) when it is no stream.
    bool LoadFile(const QString& FileName);
    bool UnloadFile();
    void OpenGeneratedFile(const QString& FileName);
    void RefreshCaption();
    void LoadRegistrySettings();
    void SaveRegistrySettings();

    const QString& FileName() const { return FFileName; }
    bool HasDocument() const { return FFileStream.IsOpen(); }
    int32_t PacketLen() const { return FPacketLen; }
    int32_t StartJunkLen() const { return FStartJunkLen; }

    // Controls, named as in the form, for the later panes and the tests.
    QTableView* ListView1 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QTreeView* TreeView1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QScrollBar* ScrollBar2 = nullptr;
    QListWidget* lboxSeenPIDs = nullptr;
    QListWidget* lboxSeenPrograms = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QSplitter* Splitter1 = nullptr;

    // A command by its caption, with or without its mnemonic mark.
    QAction* ActionByText(const QString& text) const;
    // The file types of the open dialog.
    static QString OpenFilter();

    // The packet list's rows and the searches, for the tests.
    int32_t RowsCount() const { return FTSPacketsCount; }
    int64_t RowOffset(int row) const;
    // The selected row, -1 for none.
    int SelectedRow() const;
    int64_t CurrentPosition() const { return FCurrentPosition; }
    const std::vector<uint16_t>& SeenPIDs() const { return FSeenPIDs; }
    const std::vector<uint32_t>& SeenPrograms() const { return FSeenPrograms; }
    QString TreeText() const;
    QString ListText() const;
    // The status bar's texts: the file, the selected packet, the note (no packet, search).
    QString StatusDocumentText() const;
    QString StatusSelectionText() const;
    QString StatusNoteText() const;
    bool SearchRunning() const;

  public slots:
    void Open1Click();
    // Reads the file's size again: a capture still being recorded shows its new packets, the
    // document, position and selection staying as they are (F5).
    void Reload1Click();
    void Close1Click();
    void Exit1Click();
    void About1Click();
    void Copy1Click();
    void Copy2Click();
    void FindnextPID1Click();
    void Searchagain1Click();
    void FindNextPAT1Click();
    void FindNextCAT1Click();
    void FindNextPMT1Click();
    void FindNextPayloadStart1Click();
    void FindNextPCR1Click();
    // A packet with random_access_indicator, or one starting an IDR/IRAP or an I picture after
    // a sequence header.
    void FindNextRandomAccessPoint1Click();
    void FindNextNIT1Click();
    void FindNextSDT1Click();
    void FindNextEIT1Click();
    void FindNextTDT1Click();
    void FindNextBAT1Click();
    void FindNextRST1Click();
    void FindNextTOT1Click();
    void HexEdit1Click();
    void GoTo1Click();
    // Stops the running search (Esc).
    void CancelSearch();
    // The Operations menu.
    void ExtractPIDs1Click();
    void Extractprogram1Click();
    void ExtractPES1Click();
    void ExtractESfromPID1Click();
    void Demux1Click();
    void DemultiplextoES1Click();
    void StreamTextDump1Click();
    void Validation1Click();
    void StreamOverview1Click();
    void Tables1Click();
    void Epg1Click();

  public:
    // Runs the operations off the window's thread, one at a time.
    OperationRunner* Operations() const { return FOperations; }
    // Brings the list to the packet at `Offset` of `FileName` (opening that file when another is
    // shown): the packet becomes the selected row and its tree is shown.
    void JumpToPacket(const QString& FileName, qint64 Offset);
    TMediaValidationForm* ValidationForm() const;
    TStreamOverviewForm* OverviewForm() const;
    TTablesForm* TablesForm() const;
    TEpgForm* EpgForm() const;
    // The severity mark of the packet at `Offset` after the last validation run; 0 for none.
    int32_t PacketMark(int64_t Offset) const;

  protected:
    // User dialogs, replaceable so that tests can answer them.
    virtual QString ChooseFileToOpen();
    virtual void ShowMessage(const QString& text);
    virtual void ShowError(const QString& text);
    virtual bool Confirm(const QString& text);
    // Asks for a text; nothing when the user cancels.
    virtual std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                           const QString& initial);
    // The save dialog of the operations; empty when the user cancels.
    virtual QString ChooseFileToSave();
    // The replace question of the operations (OK and Cancel).
    virtual bool ConfirmReplace(const QString& text);
    // The Extract PIDs dialog; true when closed with OK.
    virtual bool ChoosePIDsToExtract(std::vector<uint16_t>& PIDs);

    // Shows the hex edit dialog on `stream`; true when it saved.
    virtual bool RunHexEdit(File& stream, int64_t offset, int64_t size);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void BuildMenus();
    void FormShow();
    void FormClose();
    void WMDROPFILES(const QStringList& files);
    void ClearDocumentViews();
    // Why the last LoadFile failed: a read error, or no valid stream.
    QString LoadFailureText() const;

    // The packet list.
    void RefreshPosition(int64_t Position);
    int VisibleRowCount() const;
    void ShowRows();
    void SelectRow(int row);
    bool ListView1KeyDown(int key);
    void ListView1KeyUp();
    void ListView1Wheel(int delta);
    void MyScrollMouseDown();
    void SetScrollPosition(int64_t packet);
    void JumpToScroll(int scroll);

    // The detail tree.
    bool RefreshTSPacket(int64_t Offset);
    void RefreshSelectedPacket();

    // The hex view and hex edit.
    void OpenHexView();
    void ShowPacketInHexView(int64_t Offset);
    void TreeNodeSelected(const QModelIndex& index);
    void HexByteClicked(int64_t offset);
    void EnableHexEdit(bool enabled);

    // Seen PIDs and programs, and the searches.
    void CheckAddSeenPID(uint16_t PID);
    void CheckAddSeenProgram(uint32_t program);
    int64_t SearchStartOffset() const;
    void RunSearch(const char* handler, bool fromNextPacket, const PacketQuery& query);
    void RunTableSearch(const char* handler, uint16_t PID, bool (*accepts)(int32_t tableId));
    void ShowHit(int64_t offset);
    void SearchFinished(qint64 hit, bool cancelled);
    void StopSearch();

    // The status bar and the panes' sizes.
    void BuildStatusBar();
    void ShowDocumentStatus();
    void ShowSelectionStatus();
    void ShowNote(const QString& text);
    // The counts, the scroll bar, the hex view and the status bar for the size the browser knows.
    void ShowFileSize();
    // Cuts the view to a file that got shorter; remembers growth for the note.
    void FollowFileSize();
    // Where the list starts to show the file's last packets.
    int64_t LastPagePosition() const;
    // Shows the read failure the browser met, if any; true when there was one.
    bool ShowReadFailure();
    void KeepPanesUsable();
    bool HomeOrEnd(int key);

    // The operations.
    bool ChooseOutputFile(QString& Output, bool& Overwrite);
    bool ChooseDemuxBase(QString& Base, bool& Overwrite);
    void StartOperation(const QString& Caption, const QString& Output,
                        std::function<RunResult(const RunOptions&)> Run,
                        std::function<void(const RunResult&)> Succeeded);
    void ReportOperationFailure(const RunResult& Result);
    void ExtractPayloadOfPID(PayloadKind Kind);
    void DemultiplexTo(PayloadKind Kind);

    QString FFileName;
    File FFileStream;
    int32_t FPacketLen = 0;
    int32_t FStartJunkLen = 0;
    int64_t FCurrentPosition = 0;
    int64_t FPacketCount = 0;
    int64_t FFileSize = 0;
    TSFileStream FTSFileStream;
    TPacketBrowser FBrowser;
    CriticalSection FTSPacketsLock;
    std::vector<TTSPacketInfo> FTSPackets;
    int32_t FTSPacketsCount = 0;
    int32_t FRowsCount = 0;
    int32_t FListViewGrayMarkIndex = 0;
    bool FInnerRefresh = false;
    bool FMustUpdate = false;
    PacketScroll FScroll;
    std::vector<uint16_t> FSeenPIDs;
    std::vector<uint32_t> FSeenPrograms;
    // Membership of the two lists, so that a stream with every PID is not searched per packet.
    std::vector<bool> FSeenPIDFlags = std::vector<bool>(8192);
    std::vector<bool> FSeenProgramFlags = std::vector<bool>(65536);
    uint16_t FLastSearchedPID = 0;
    std::vector<uint8_t> FBuff;

  public:
    int64_t PacketCount() const { return FPacketCount; }
    // The packet the detail tree shows, -1 for none.
    int64_t TreeOffset() const { return FTreeOffset; }

  private:
    QString FCommandLineFile;
    bool FShown = false;
    FormSettings FSettings;

    int64_t FTreeOffset = -1;  // the packet the tree shows, -1 none
    SearchRunner* FSearch = nullptr;
    QShortcut* FCancelSearch = nullptr;
    QLabel* FStatusDocument = nullptr;
    QLabel* FStatusSelection = nullptr;
    QLabel* FStatusNote = nullptr;
    QString FLoadError;
    QString FFileNote;  // the file got shorter or grew; shown until the next reload
    QSplitter* FVertical = nullptr;

    PacketListModel* FListModel = nullptr;
    FieldTreeModel* FTreeModel = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    OperationRunner* FOperations = nullptr;

    // Validation: the open window and the packets its last run named.
    void SetPacketMarks(const QString& FileName, const PacketMarks& Marks);
    QPointer<TMediaValidationForm> FValidationForm;
    FileToolWindow<TStreamOverviewForm> FOverviewForm;
    FileToolWindow<TTablesForm> FTablesForm;
    FileToolWindow<TEpgForm> FEpgForm;
    // Whether a tool window can open: a capture with packets, else the message.
    bool ToolWindowAllowed();
    QString FPacketMarksFile;
    PacketMarks FPacketMarks;
    QAction* FHexEditPopup = nullptr;
    std::unique_ptr<THexView> FHexView;

  public:
    THexView* HexView() const { return FHexView.get(); }
};
