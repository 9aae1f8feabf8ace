#pragma once
#include <QMainWindow>
#include <QString>
#include <memory>

#include "browser/FormSettings.h"
#include "platform/File.h"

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
class PacketListModel;

// The main window: holds at most one open transport stream, the document.
class TTessalyForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TTessalyForm(QString commandLineFile = {}, QWidget* parent = nullptr);
    ~TTessalyForm() override;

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

    QAction* ActionByText(const QString& text) const;

public slots:
    void Open1Click();
    void Close1Click();
    void Exit1Click();

protected:
    // User dialogs, replaceable so that tests can answer them.
    virtual QString ChooseFileToOpen();
    virtual void ShowMessage(const QString& text);
    virtual void ShowError(const QString& text);
    virtual bool Confirm(const QString& text);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void FormShow();
    void FormClose();
    void WMDROPFILES(const QStringList& files);
    void ClearDocumentViews();

    // Calls into the list, tree, seen lists and hex view.
    void RefreshPosition(int64_t Position);
    void SearchForSeenPackets();
    void RefreshTSPacket(int64_t Offset);

    QString FFileName;
    File FFileStream;
    int32_t FPacketLen = 0;
    int32_t FStartJunkLen = 0;
    int64_t FCurrentPosition = 0;
    int64_t FPacketCount = 0;
public:
    int64_t PacketCount() const { return FPacketCount; }

private:
    QString FCommandLineFile;
    bool FShown = false;
    FormSettings FSettings;

    PacketListModel* FListModel = nullptr;
    FieldTreeModel* FTreeModel = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
};
