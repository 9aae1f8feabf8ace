/*
 * Runs a modal picker in which the user builds a list of PIDs to extract, either by copying
 * entries from the PIDs seen in the capture or by typing a custom value, and hands the result back
 * through a vector owned by the caller. Both list widgets store each PID as a number under
 * Qt::UserRole beside its display text, and every later step reads that number rather than parsing
 * the text. The dialog holds references to the caller's two vectors, so they must outlive it. The
 * output vector is written only when OK is pressed.
 */
#include "browser/ExtractPIDsForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/PIDInput.h"
#include "platform/DebugOut.h"

namespace {

// Makes an unparented list; it gets its owner when the constructor places it in the layout
// installed on the dialog.
QListWidget* PIDList(const char* name) {
    auto* list = new QListWidget;
    list->setObjectName(QLatin1String(name));
    list->setMinimumWidth(150);
    return list;
}

QPushButton* Button(const QString& caption, const char* name) {
    auto* button = new QPushButton(caption);
    button->setObjectName(QLatin1String(name));
    // Without autoDefault a focused button does not take Enter, so Enter in the dialog goes only
    // to btnOK, the single default button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TForm2::TForm2(const std::vector<uint16_t>& SeenPIDs, std::vector<uint16_t>& OutputPIDs,
               QWidget* parent)
    : QDialog(parent), FSeenPIDs(SeenPIDs), FOutputPIDs(OutputPIDs) {
    setWindowTitle(QStringLiteral("Extract PIDs"));
    lboxSeenPIDs = PIDList("lboxSeenPIDs");
    lboxPIDsToExtract = PIDList("lboxPIDsToExtract");
    btnAdd = Button(QStringLiteral("&Add"), "btnAdd");
    btnRemove = Button(QStringLiteral("&Remove"), "btnRemove");
    btnCustom = Button(QStringLiteral("C&ustom"), "btnCustom");
    btnClear = Button(QStringLiteral("C&lear"), "btnClear");
    btnOK = Button(QStringLiteral("&OK"), "btnOK");
    btnOK->setDefault(true);
    btnCancel = Button(QStringLiteral("&Cancel"), "btnCancel");

    auto* seenLabel = new QLabel(QStringLiteral("&Seen PIDs"));
    seenLabel->setBuddy(lboxSeenPIDs);
    auto* extractLabel = new QLabel(QStringLiteral("&PIDs to extract"));
    extractLabel->setBuddy(lboxPIDsToExtract);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton* b : {btnAdd, btnRemove, btnCustom, btnClear}) middle->addWidget(b);
    middle->addStretch();

    auto* grid = new QGridLayout;
    grid->addWidget(seenLabel, 0, 0);
    grid->addWidget(extractLabel, 0, 2);
    grid->addWidget(lboxSeenPIDs, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(lboxPIDsToExtract, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, &TForm2::btnAddClick);
    connect(btnRemove, &QPushButton::clicked, this, &TForm2::btnRemoveClick);
    connect(btnCustom, &QPushButton::clicked, this, &TForm2::btnCustomClick);
    connect(btnClear, &QPushButton::clicked, this, &TForm2::btnClearClick);
    connect(btnOK, &QPushButton::clicked, this, &TForm2::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click works like the button beside the list, because the clicked item is by then
    // the current item, which the slot reads.
    connect(lboxSeenPIDs, &QListWidget::itemDoubleClicked, this, &TForm2::btnAddClick);
    connect(lboxPIDsToExtract, &QListWidget::itemDoubleClicked, this, &TForm2::btnRemoveClick);
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Runs on every show, so the left list is rebuilt from FSeenPIDs each time and any earlier picks
// on the right are dropped; the first seen PID is preselected so Add works without a click.
void TForm2::FormShow() {
    try {
        lboxSeenPIDs->clear();
        for (uint16_t pid : FSeenPIDs) {
            auto* item = new QListWidgetItem(DialogPIDText(pid), lboxSeenPIDs);
            item->setData(Qt::UserRole, pid);
        }
        if (lboxSeenPIDs->count() > 0) lboxSeenPIDs->setCurrentRow(0);
        lboxPIDsToExtract->clear();
    } catch (...) {
        DebugOut("kvz: Error in TForm2.FormShow call...");
    }
}

// Looks in the right-hand list, not FOutputPIDs, which stays untouched until OK; this scan is what
// keeps duplicates out.
bool TForm2::IsPIDInOutputPIDs(uint16_t PID) const {
    for (int i = 0; i < lboxPIDsToExtract->count(); ++i)
        if (lboxPIDsToExtract->item(i)->data(Qt::UserRole).toUInt() == PID) return true;
    return false;
}

// A PID already on the right is ignored, so adding 0x0100 twice leaves one entry.
void TForm2::AppendPID(uint16_t PID) {
    if (IsPIDInOutputPIDs(PID)) return;
    auto* item = new QListWidgetItem(DialogPIDText(PID), lboxPIDsToExtract);
    item->setData(Qt::UserRole, PID);
}

void TForm2::btnAddClick() {
    try {
        const QListWidgetItem* selected = lboxSeenPIDs->currentItem();
        if (selected) AppendPID(static_cast<uint16_t>(selected->data(Qt::UserRole).toUInt()));
    } catch (...) {
        DebugOut("kvz: Error in TForm2.btnAddClick call...");
    }
}

// Deleting the item takes it out of the list; with no current item the pointer is null and delete
// does nothing.
void TForm2::btnRemoveClick() {
    try {
        delete lboxPIDsToExtract->currentItem();
    } catch (...) {
        DebugOut("kvz: Error in TForm2.btnRemoveClick call...");
    }
}

void TForm2::btnClearClick() {
    lboxPIDsToExtract->clear();
}

// A cancelled input box ends here silently; text that ParseTypedPID rejects is reported with the
// message it filled in, and nothing is added.
void TForm2::btnCustomClick() {
    try {
        const std::optional<QString> text = AskCustomPID();
        if (!text) return;
        QString message;
        const std::optional<uint16_t> pid = ParseTypedPID(*text, message);
        if (!pid) {
            ShowMessage(message);
            return;
        }
        AppendPID(*pid);
    } catch (...) {
        DebugOut("kvz: Error in TForm2.bbtnAddCustomClick call...");
    }
}

// Replaces, rather than extends, the caller's vector with the right-hand list in its on-screen
// order, then closes the dialog as accepted.
void TForm2::btnOKClick() {
    try {
        FOutputPIDs.clear();
        for (int i = 0; i < lboxPIDsToExtract->count(); ++i)
            FOutputPIDs.push_back(
                static_cast<uint16_t>(lboxPIDsToExtract->item(i)->data(Qt::UserRole).toUInt()));
        accept();
    } catch (...) {
        DebugOut("kvz: Error in TForm2.btnOKClick call...");
    }
}

// Only a cancelled box gives no value, so an empty typed string still reaches the parser as text.
std::optional<QString> TForm2::AskCustomPID() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Add custom PID"),
                                               QStringLiteral("Enter valid PID (0x0000-0x1FFF)"),
                                               QLineEdit::Normal, QStringLiteral("0x0000"), &ok);
    if (!ok) return std::nullopt;
    return text;
}

void TForm2::ShowMessage(const QString& text) {
    QMessageBox::information(this, QStringLiteral("Tessaly"), text);
}

// The form lives on this stack frame, so its references to SeenPIDs and OutputPIDs stay valid for
// the whole exec(); Cancel leaves OutputPIDs as it was.
bool ExtractPIDsSetup(QWidget* parent, const std::vector<uint16_t>& SeenPIDs,
                      std::vector<uint16_t>& OutputPIDs) {
    try {
        TForm2 form(SeenPIDs, OutputPIDs, parent);
        return form.exec() == QDialog::Accepted;
    } catch (...) {
        DebugOut("kvz: Error in ExtractPIDsSetup call...");
        return false;
    }
}
