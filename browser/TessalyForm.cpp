/*
 * The main browser window. The constructor builds the packet list with its own scroll bar, the
 * field tree, the hex memo and the seen-PID and seen-program lists, then the menus from a table of
 * entries. LoadFile checks a file, opens it as the shared read stream, wraps it as a TS stream and
 * lets FBrowser scan it, which fills the seen lists through the sink set in the constructor.
 * UnloadFile reverses each of these steps. The event filter routes the list's keys, wheel,
 * resizes, clicks and dropped files to the browsing handlers. Saved settings are applied on the
 * first show and written back on close, after any search or operation has been stopped.
 */
#include "browser/TessalyForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "browser/AboutBox.h"
#include "browser/FieldTreeModel.h"
#include "browser/HexView.h"
#include "browser/MenuMnemonics.h"
#include "browser/OperationRunner.h"
#include "browser/PacketListModel.h"
#include "browser/SearchRunner.h"
#include "browser/StatusTexts.h"
#include "browser/StreamFileCheck.h"
#include "core/StreamDetection.h"
#include "platform/DebugOut.h"

namespace {

// Puts a caption above content. When extra is given, it sits to the right of content with no gap,
// as the hex memo does with its own scroll bar. The widgets are created without a parent and take
// one from the layout that receives the column.
QWidget* LabelledColumn(const QString& caption, QWidget* content, QWidget* extra = nullptr) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(caption));
    if (extra) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(content);
        row->addWidget(extra);
        layout->addLayout(row);
    } else {
        layout->addWidget(content);
    }
    return column;
}

}  // namespace

TTessalyForm::TTessalyForm(QString commandLineFile, QWidget* parent)
    : QMainWindow(parent), FCommandLineFile(std::move(commandLineFile)) {
    try {
        // The packet row cache is sized once here. Later code fills it and counts rows in
        // FTSPacketsCount.
        FTSPackets.resize(kRowCacheSize);
        // The browser reports each new PID and program through these callbacks while it scans.
        // They feed the two seen lists.
        FBrowser.SetSeenSink({[this](uint16_t pid) { CheckAddSeenPID(pid); },
                              [this](uint32_t program) { CheckAddSeenProgram(program); }});
        // Created before the controls and menus, because FormClose relies on it to shut down a
        // running operation.
        FOperations = new OperationRunner(this);
        BuildControls();
        BuildMenus();
        BuildStatusBar();
        FSearch = new SearchRunner(this);
        connect(FSearch, &SearchRunner::Progress, this,
                [this](int percent) { ShowNote(SearchProgressText(percent)); });
        connect(FSearch, &SearchRunner::Finished, this, &TTessalyForm::SearchFinished);
        FCancelSearch = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Escape is disabled for now, so it does nothing while no search is running.
        FCancelSearch->setEnabled(false);
        connect(FCancelSearch, &QShortcut::activated, this, &TTessalyForm::CancelSearch);
        // Applies the stored or default geometry in FSettings. The saved settings are read later,
        // in FormShow, and override it.
        resize(FSettings.width, FSettings.height);
        move(FSettings.left, FSettings.top);
        RefreshCaption();
    } catch (...) {
        DebugOut("Error in TForm1.FormCreate call...");
    }
}

TTessalyForm::~TTessalyForm() {
    StopSearch();  // its thread reads the file closed with the window
}

void TTessalyForm::BuildControls() {
    FListModel = new PacketListModel(this);
    FTreeModel = new FieldTreeModel(this);

    ListView1 = new QTableView;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(FListModel);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own scroll bar is off, because the view holds only the cached rows. ScrollBar1
    // stands for the position in the whole file, and moving it calls MyScrollMouseDown.
    ListView1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListView1->setShowGrid(true);
    ListView1->setWordWrap(false);
    // Offsets lose their leading zeros first when a column is narrow.
    ListView1->setTextElideMode(Qt::ElideLeft);
    ListView1->verticalHeader()->setVisible(false);
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height, font height plus 4, so that the number of visible rows depends
    // only on the viewport's height.
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
    ListView1->horizontalHeader()->setHighlightSections(false);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->viewport()->setAcceptDrops(true);
    // Both filters are needed: keys reach the view itself, while wheel, clicks, resizes and drops
    // reach its viewport.
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this);

    ScrollBar1 = new QScrollBar(Qt::Vertical);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    // An empty range until a file is loaded.
    ScrollBar1->setRange(0, 0);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { MyScrollMouseDown(); });

    Panel2 = new QWidget;
    auto* listLayout = new QHBoxLayout(Panel2);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listLayout->addWidget(ListView1);
    listLayout->addWidget(ScrollBar1);

    TreeView1 = new QTreeView;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setModel(FTreeModel);
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { TreeNodeSelected(current); });
    TreeView1->setHeaderHidden(true);
    TreeView1->setUniformRowHeights(true);
    // Long lines scroll sideways rather than being cut; the whole text is also a tooltip.
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    TreeView1->setFont(mono);

    Panel3 = new QWidget;
    auto* treeLayout = new QVBoxLayout(Panel3);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(TreeView1);

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(Panel3);
    Splitter1->setStretchFactor(1, 1);

    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(mono);
    ScrollBar2 = new QScrollBar(Qt::Vertical);
    ScrollBar2->setObjectName(QStringLiteral("ScrollBar2"));
    lboxSeenPIDs = new QListWidget;
    lboxSeenPIDs->setObjectName(QStringLiteral("lboxSeenPIDs"));
    lboxSeenPIDs->setSortingEnabled(true);
    lboxSeenPrograms = new QListWidget;
    lboxSeenPrograms->setObjectName(QStringLiteral("lboxSeenPrograms"));
    lboxSeenPrograms->setSortingEnabled(true);

    Panel1 = new QWidget;
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(LabelledColumn(QStringLiteral("Hex View"), Memo1, ScrollBar2), 6);
    bottom->addWidget(LabelledColumn(QStringLiteral("PIDs"), lboxSeenPIDs), 1);
    bottom->addWidget(LabelledColumn(QStringLiteral("Programs"), lboxSeenPrograms), 1);

    FVertical = new QSplitter(Qt::Vertical);
    FVertical->addWidget(Splitter1);
    FVertical->addWidget(Panel1);
    FVertical->setStretchFactor(0, 1);
    // The bottom pane starts 210 pixels high, and the rest goes to the list and tree.
    FVertical->setSizes({FSettings.height - 210, 210});
    setCentralWidget(FVertical);
    Splitter1->setSizes({FSettings.panel2Width, FSettings.width - FSettings.panel2Width});
    // Column widths come from FSettings. LoadRegistrySettings sets them again once the stored
    // values are read.
    for (int c = 0; c < PacketListModel::kColumns; ++c)
        ListView1->setColumnWidth(c, FSettings.columnWidths[static_cast<size_t>(c)]);

    PopupMenu1 = new QMenu(this);
    FHexEditPopup = PopupMenu1->addAction(QStringLiteral("Hex Edit"));
    // Hex Edit starts disabled and is enabled when LoadFile calls EnableHexEdit.
    FHexEditPopup->setEnabled(false);
    connect(FHexEditPopup, &QAction::triggered, this, &TTessalyForm::HexEdit1Click);
    PopupMenu1->addSeparator();
    connect(PopupMenu1->addAction(QStringLiteral("Copy")), &QAction::triggered, this,
            &TTessalyForm::Copy1Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos));
    });
    PopupMenu2 = new QMenu(this);
    connect(PopupMenu2->addAction(QStringLiteral("Copy")), &QAction::triggered, this,
            &TTessalyForm::Copy2Click);
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu2->popup(TreeView1->viewport()->mapToGlobal(pos));
    });
}

void TTessalyForm::BuildMenus() {
    // One entry per menu command. Entries of the same menu must be next to each other, because the
    // loop below opens a new menu whenever the title changes.
    struct Item {
        const char* menu;
        const char* caption;  // nullptr: a separator
        QKeySequence shortcut;
        void (TTessalyForm::*handler)();
    };
    // Commands whose handler is still null are shown disabled until their pane exists.
    const Item items[] = {
        {"&File", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), &TTessalyForm::Open1Click},
        {"&File", "&Reload", QKeySequence(Qt::Key_F5), &TTessalyForm::Reload1Click},
        {"&File", "&Close", {}, &TTessalyForm::Close1Click},
        {"&File", nullptr, {}, nullptr},
        {"&File", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q), &TTessalyForm::Exit1Click},
        {"Search", "Find PID", QKeySequence(Qt::CTRL | Qt::Key_F),
         &TTessalyForm::FindnextPID1Click},
        {"Search", "Search Again", QKeySequence(Qt::Key_F3), &TTessalyForm::Searchagain1Click},
        {"Search", "Find Next PAT", QKeySequence(Qt::CTRL | Qt::Key_T),
         &TTessalyForm::FindNextPAT1Click},
        {"Search", "Find Next PMT", QKeySequence(Qt::CTRL | Qt::Key_M),
         &TTessalyForm::FindNextPMT1Click},
        {"Search", "Find Next CAT", QKeySequence(Qt::CTRL | Qt::Key_U),
         &TTessalyForm::FindNextCAT1Click},
        {"Search", "Find Next Payload Start", QKeySequence(Qt::CTRL | Qt::Key_L),
         &TTessalyForm::FindNextPayloadStart1Click},
        {"Search", "Find Next PCR", QKeySequence(Qt::CTRL | Qt::Key_R),
         &TTessalyForm::FindNextPCR1Click},
        {"Search", "Next Random Access Point", QKeySequence(Qt::CTRL | Qt::Key_K),
         &TTessalyForm::FindNextRandomAccessPoint1Click},
        {"Search", nullptr, {}, nullptr},
        {"Search", "Find Next NIT", QKeySequence(Qt::CTRL | Qt::Key_N),
         &TTessalyForm::FindNextNIT1Click},
        {"Search", "Find Next SDT", QKeySequence(Qt::CTRL | Qt::Key_S),
         &TTessalyForm::FindNextSDT1Click},
        {"Search", "Find Next EIT", QKeySequence(Qt::CTRL | Qt::Key_E),
         &TTessalyForm::FindNextEIT1Click},
        {"Search", "Find Next TDT", QKeySequence(Qt::CTRL | Qt::Key_D),
         &TTessalyForm::FindNextTDT1Click},
        {"Search", "Find Next BAT", QKeySequence(Qt::CTRL | Qt::Key_B),
         &TTessalyForm::FindNextBAT1Click},
        {"Search", "Find Next RST", QKeySequence(Qt::CTRL | Qt::Key_G),
         &TTessalyForm::FindNextRST1Click},
        {"Search", "Find Next TOT", QKeySequence(Qt::CTRL | Qt::Key_I),
         &TTessalyForm::FindNextTOT1Click},
        {"Search", nullptr, {}, nullptr},
        {"Search", "Go To...", QKeySequence(Qt::CTRL | Qt::Key_J), &TTessalyForm::GoTo1Click},
        {"Operations", "Extract PIDs", {}, &TTessalyForm::ExtractPIDs1Click},
        {"Operations", "Extract PES From PID", {}, &TTessalyForm::ExtractPES1Click},
        {"Operations", "Extract ES From PID", {}, &TTessalyForm::ExtractESfromPID1Click},
        {"Operations", "Extract Program", {}, &TTessalyForm::Extractprogram1Click},
        {"Operations", "Demultiplex To ES", {}, &TTessalyForm::DemultiplextoES1Click},
        {"Operations", "Demultiplex To PES", {}, &TTessalyForm::Demux1Click},
        {"Operations", nullptr, {}, nullptr},
        {"Operations", "Stream Text Dump", {}, &TTessalyForm::StreamTextDump1Click},
        {"Tools", "Hex Edit", {}, &TTessalyForm::HexEdit1Click},
        {"Tools", nullptr, {}, nullptr},
        {"Tools", "Validation", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
         &TTessalyForm::Validation1Click},
        {"Tools", "Stream Overview", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
         &TTessalyForm::StreamOverview1Click},
        {"Tools", "Tables", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
         &TTessalyForm::Tables1Click},
        {"Tools", "EPG", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), &TTessalyForm::Epg1Click},
        {"Help", "Check For Updates", {}, nullptr},
        {"Help", "About", {}, &TTessalyForm::About1Click},
    };
    QMenu* menu = nullptr;
    QString menuTitle;
    for (const Item& item : items) {
        // If a title came back after a different menu, the loop would add a second menu with the
        // same name.
        if (menuTitle != QLatin1String(item.menu)) {
            menuTitle = QLatin1String(item.menu);
            menu = menuBar()->addMenu(menuTitle);
        }
        if (item.caption == nullptr) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.caption));
        action->setShortcut(item.shortcut);
        // An entry without a handler, such as "Check For Updates", is added disabled.
        if (item.handler)
            connect(action, &QAction::triggered, this, item.handler);
        else
            action->setEnabled(false);
    }
    // Assigns access keys to the captions added above.
    EnsureMnemonics(menuBar());
}

QAction* TTessalyForm::ActionByText(const QString& text) const {
    // Both captions go through PlainCaption before comparing, so that mnemonic marks do not affect
    // the match. Only the top-level menus' direct entries are searched, and the first match wins.
    const QString plain = PlainCaption(text);
    for (QAction* top : menuBar()->actions()) {
        if (top->menu() == nullptr) continue;
        for (QAction* action : top->menu()->actions())
            if (PlainCaption(action->text()) == plain) return action;
    }
    return nullptr;
}

bool TTessalyForm::LoadFile(const QString& FileName) {
    try {
        int32_t length = 0, junk = 0;
        // The file is checked before anything is closed, so a file rejected here leaves the
        // current capture open. StreamFileProblem also returns the packet length and the junk
        // length in front of the first packet.
        FLoadError = StreamFileProblem(FileName, length, junk);
        if (!FLoadError.isEmpty()) return false;
        // From here on the previous document is gone. A failure to open now leaves no file loaded,
        // because UnloadFile is called.
        StopSearch();
        ClearDocumentViews();
        FFileName = FileName;
        // The browser only reads through this stream; read-only captures must open.
        if (!FFileStream.Open(FileName.toStdString(), File::Mode::Read)) {
            FLoadError = CannotOpenText(FileName, FFileStream.LastError());
            UnloadFile();
            return false;
        }
        // The scroll position is reset before the browser scans the new stream.
        SetScrollPosition(0);
        FPacketLen = length;
        FStartJunkLen = junk;
        FTSFileStream = MakeTSFileStream(FFileStream, FPacketLen, FStartJunkLen);
        // Runs the load-time scan, which fills the seen lists and knows the first PATs.
        FBrowser.Open(FTSFileStream);
        RefreshCaption();
        FFileNote.clear();
        ShowFileSize();
        // The first packet starts after the junk bytes, so the position begins there rather than
        // at zero.
        FCurrentPosition = FStartJunkLen;
        RefreshPosition(FCurrentPosition);
        // Before the first packet is shown, so that its bytes are highlighted at once.
        OpenHexView();
        EnableHexEdit(true);
        // A file with no packets is still loaded, but no row is selected.
        if (FTSPacketsCount > 0) {
            ListView1->setFocus();
            SelectRow(0);
            RefreshTSPacket(FTSPackets[0].Offset);
        }
        return true;
    } catch (...) {
        DebugOut("Error in TForm1.LoadFile call...");
        UnloadFile();
        return false;
    }
}

bool TTessalyForm::UnloadFile() {
    try {
        StopSearch();
        FFileName.clear();
        FFileStream.Close();
        // The browser is reopened on an empty stream, so it stops holding the closed file.
        FTSFileStream = TSFileStream{};
        FBrowser.Open(FTSFileStream);
        RefreshCaption();
        {
            // The row count is shared with code that locks FTSPacketsLock, so it is changed under
            // the lock.
            CriticalSectionGuard lock(FTSPacketsLock);
            FTSPacketsCount = 0;
        }
        FListModel->SetRows({});
        ClearDocumentViews();
        // The pane must not go on showing a closed document when its keys are pressed.
        if (FHexView) FHexView->CloseFile();
        EnableHexEdit(false);
        // The next file starts at the top.
        FInnerRefresh = true;
        ScrollBar1->setRange(0, 0);
        ScrollBar1->setValue(0);
        FInnerRefresh = false;
        FCurrentPosition = 0;
        FPacketCount = 0;
        FFileNote.clear();
        ShowDocumentStatus();
        return true;
    } catch (...) {
        DebugOut("Error in TForm1.UnloadFile call...");
        return false;
    }
}

void TTessalyForm::ClearDocumentViews() {
    Memo1->clear();
    FTreeModel->Clear();
    FTreeOffset = -1;
    FSeenPIDs.clear();
    FSeenPrograms.clear();
    // The flag vectors keep their size and are only cleared to false. The lists themselves are
    // emptied.
    FSeenPIDFlags.assign(FSeenPIDFlags.size(), false);
    FSeenProgramFlags.assign(FSeenProgramFlags.size(), false);
    lboxSeenPIDs->clear();
    lboxSeenPrograms->clear();
}

void TTessalyForm::RefreshCaption() {
    QString caption = QStringLiteral("Tessaly ");
    if (!FFileName.isEmpty()) caption += QLatin1Char('(') + FFileName + QLatin1Char(')');
    setWindowTitle(caption);
}

void TTessalyForm::Open1Click() {
    try {
        const QString chosen = ChooseFileToOpen();
        // An empty choice means the dialog was cancelled.
        if (chosen.isEmpty() || !QFileInfo::exists(chosen)) return;
        // A file that fails leaves the open capture as it was; the error says why.
        if (!LoadFile(chosen)) ShowError(LoadFailureText());
    } catch (...) {
        DebugOut("Error in TForm1.Open1Click call...");
    }
}

QString TTessalyForm::LoadFailureText() const {
    // Falls back to the generic text when no specific reason was recorded.
    return FLoadError.isEmpty() ? kNotValidStream : FLoadError;
}

void TTessalyForm::Close1Click() {
    UnloadFile();
}

void TTessalyForm::About1Click() {
    TAboutBox(this).exec();
}

void TTessalyForm::Exit1Click() {
    close();
}

QString TTessalyForm::OpenFilter() {
    return QStringLiteral(
        "MPEG TS Files (*.ts *.m2ts *.mts *.trp *.tp *.mpg *.m2t *.mpeg);;All Files (*)");
}

QString TTessalyForm::ChooseFileToOpen() {
    return QFileDialog::getOpenFileName(this, QString(), QString(), OpenFilter());
}

void TTessalyForm::ShowMessage(const QString& text) {
    QMessageBox::information(this, QStringLiteral("Tessaly"), text);
}

void TTessalyForm::ShowError(const QString& text) {
    QMessageBox::critical(this, QStringLiteral("Tessaly"), text, QMessageBox::Ok);
}

std::optional<QString> TTessalyForm::AskText(const QString& caption, const QString& prompt,
                                             const QString& initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, initial, &ok);
    // Cancel returns nullopt, while confirming an empty field returns an empty string.
    if (!ok) return std::nullopt;
    return text;
}

bool TTessalyForm::Confirm(const QString& text) {
    return QMessageBox::question(this, QStringLiteral("Tessaly"), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TTessalyForm::OpenGeneratedFile(const QString& FileName) {
    try {
        if (!Confirm(QStringLiteral(
                "The operation has completed. Do you want to open the newly generated file?")))
            return;
        // The name is kept before UnloadFile clears FFileName, so the previous capture can be
        // reopened if the new one fails.
        const QString previous = FFileName;
        UnloadFile();
        if (LoadFile(FileName)) return;
        DebugOut("Error in TForm1.OpenGeneratedFile - cannot open generated file.");
        ShowError(QStringLiteral("There was an error while opening the generated file."));
        if (!previous.isEmpty()) LoadFile(previous);
    } catch (...) {
        DebugOut("Error in TForm1.OpenGeneratedFile call...");
    }
}

void TTessalyForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // showEvent also runs after a window is restored. FShown limits FormShow to the first show.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TTessalyForm::FormShow() {
    try {
        // These defaults are set before the stored settings are read, so stored values replace
        // them.
        FSettings.checkForUpdates = true;
        FSettings.lastUsedModules = 0xFFFFFFFFu;
        LoadRegistrySettings();
        // Also for commands added after the menus were built.
        EnsureMnemonics(menuBar());
        for (QMenu* popup : {PopupMenu1, PopupMenu2}) EnsureMnemonics(popup);
        RefreshCaption();
        // The file named on the command line is opened after the settings, so its window already
        // has the stored layout.
        if (!FCommandLineFile.isEmpty() && !LoadFile(FCommandLineFile))
            ShowError(LoadFailureText());
    } catch (...) {
        DebugOut("Error in TForm1.FormShow call...");
    }
}

void TTessalyForm::closeEvent(QCloseEvent* event) {
    // The search is stopped before the file is unloaded in FormClose.
    StopSearch();
    FormClose();
    QMainWindow::closeEvent(event);
}

void TTessalyForm::FormClose() {
    try {
        // A running operation is cancelled; it removes what it wrote.
        FOperations->Shutdown();
        UnloadFile();
        // Saved after unloading. The geometry and widths it reads do not depend on the file.
        SaveRegistrySettings();
    } catch (...) {
        DebugOut("Error in TForm1.FormClose call...");
    }
}

bool TTessalyForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Keys that HomeOrEnd handles are consumed. Other keys go to ListView1KeyDown and
            // still reach the view.
            if (HomeOrEnd(key)) return true;
            ListView1KeyDown(key);
        }
        if (event->type() == QEvent::KeyRelease) ListView1KeyUp();
    }
    if (watched == ListView1->viewport()) {
        // The list's height changes with the window and with the splitters.
        if (event->type() == QEvent::Resize && FFileStream.IsOpen())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (VisibleRowCount() != FRowsCount) RefreshPosition(FCurrentPosition);
                },
                Qt::QueuedConnection);
        if (event->type() == QEvent::Wheel) {
            // Consumed so the view does not scroll its cached rows itself. The vertical delta goes
            // to the browsing handler.
            ListView1Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // Let the view select the clicked row first, then show it.
            QMetaObject::invokeMethod(
                this, [this] { RefreshSelectedPacket(); }, Qt::QueuedConnection);
        }
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            // Drags without URLs are passed on to the base class and not accepted here.
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList files;
            // Non-local URLs are dropped from the list.
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) files << url.toLocalFile();
            drop->acceptProposedAction();
            WMDROPFILES(files);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TTessalyForm::WMDROPFILES(const QStringList& files) {
    try {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        for (const QString& file : files) {
            if (!QFileInfo(file).isFile()) continue;
            // Each regular file unloads the one before it, so only the last file that loads stays
            // open. Load errors are not shown here.
            UnloadFile();
            LoadFile(file);
        }
        // The wait cursor is restored on both the normal path and the error path.
        QGuiApplication::restoreOverrideCursor();
    } catch (...) {
        QGuiApplication::restoreOverrideCursor();
        DebugOut("Error in TForm1.WMDROPFILES call...");
    }
}

void TTessalyForm::LoadRegistrySettings() {
    try {
        LoadFormSettings(FSettings);
        // The offset's 18 characters and the longest table name ("EIT-OTSPF") always show
        // whole, whatever the font and the widths stored by earlier versions.
        const QFontMetrics metrics = ListView1->fontMetrics();
        for (const auto& [column, widest] :
             {std::pair{kColOffset, "0x0000000000000000"}, std::pair{kColPSI, "EIT-OTSPF"}}) {
            int& width = FSettings.columnWidths[static_cast<size_t>(column)];
            // A stored width is only widened, never narrowed: at least the sample text's width
            // plus 12 pixels.
            width = std::max(width, metrics.horizontalAdvance(QLatin1String(widest)) + 12);
        }
        // Stored or designed, the window fits the screen it opens on (a small or another one).
        QRect wanted(FSettings.left, FSettings.top, FSettings.width, FSettings.height);
        if (const QScreen* shown = screen()) {
            const QRect room = shown->availableGeometry();
            // The size is bounded first so the clamp below has a valid range. For example, on a
            // screen 1920 wide from x 0, an 800-wide window at left 1500 is moved to 1919 - 800 +
            // 1 = 1120.
            wanted.setSize(wanted.size().boundedTo(room.size()));
            wanted.moveLeft(
                std::clamp(wanted.left(), room.left(), room.right() - wanted.width() + 1));
            wanted.moveTop(
                std::clamp(wanted.top(), room.top(), room.bottom() - wanted.height() + 1));
        }
        setGeometry(wanted);
        for (int c = 0; c < PacketListModel::kColumns; ++c)
            ListView1->setColumnWidth(c, FSettings.columnWidths[static_cast<size_t>(c)]);
        // The splitter may not be laid out yet, so the larger of its width and the stored width is
        // used. The second pane gets at least one pixel.
        const int total = std::max(Splitter1->width(), FSettings.width);
        Splitter1->setSizes({FSettings.panel2Width, std::max(total - FSettings.panel2Width, 1)});
        KeepPanesUsable();
        // Stored state 1 means minimised and 2 means maximised, matching SaveRegistrySettings. Any
        // other value leaves the normal state.
        if (FSettings.windowState == 1) setWindowState(Qt::WindowMinimized);
        if (FSettings.windowState == 2) setWindowState(Qt::WindowMaximized);
    } catch (...) {
        DebugOut("Error in TForm1.LoadRegistrySettings call...");
    }
}

void TTessalyForm::SaveRegistrySettings() {
    try {
        // The normal geometry is kept, so that a maximised window comes back to its last size.
        const QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
        FSettings.top = normal.top();
        FSettings.left = normal.left();
        FSettings.height = normal.height();
        FSettings.width = normal.width();
        for (int c = 0; c < PacketListModel::kColumns; ++c)
            FSettings.columnWidths[static_cast<size_t>(c)] = ListView1->columnWidth(c);
        // The list pane's actual width is saved, which is the value the splitter is given back on
        // load.
        FSettings.panel2Width = Panel2->width();
        FSettings.windowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
        SaveFormSettings(FSettings);
    } catch (...) {
        DebugOut("Error in TForm1.SaveRegistrySettings call...");
    }
}
