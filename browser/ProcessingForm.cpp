/*
 * A tool window that does not block its parent while an operation runs. The operation writes to it
 * through AddMessage, UpdateLastMessage and SetProgress. The Cancel button, Escape and the close
 * button all lead to btnCancelClick. That method sets the Canceled flag once, disables the button
 * and emits CancelRequested. Closing the window is left to whoever runs the operation.
 */
#include "browser/ProcessingForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

TProcessingForm::TProcessingForm(const QString& Operation, QWidget* parent)
    : QDialog(parent, Qt::Tool) {
    setWindowTitle(Operation + QStringLiteral(" - Processing..."));
    setModal(false);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    Memo1->setFont(mono);
    QPalette palette = Memo1->palette();
    // The base is painted in the window colour, so the read-only log looks like part of the dialog
    // and not like an input field.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    Memo1->setPalette(palette);

    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The range of 10000 lets SetProgress show a fraction to a hundredth of a percent.
    ProgressBar1->setRange(0, 10000);
    ProgressBar1->setTextVisible(false);

    btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 25);
    connect(btnCancel, &QPushButton::clicked, this, &TProcessingForm::btnCancelClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 4);
    layout->setSpacing(4);
    layout->addWidget(Memo1, 1);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    resize(703, 250);
    // The window is centred on its parent; without a parent it keeps its default position.
    if (parent) move(parent->geometry().center() - QPoint(width() / 2, height() / 2));
}

void TProcessingForm::AddMessage(const QString& text) {
    Memo1->appendPlainText(text);
}

void TProcessingForm::UpdateLastMessage(const QString& text) {
    QTextDocument* document = Memo1->document();
    if (document->isEmpty()) return;
    // The cursor moves to the start of the last block and then to its end, keeping the anchor, so
    // the selection holds only that line's text. insertText then replaces the line in place
    // without touching the line break before it.
    QTextCursor cursor(document->lastBlock());
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void TProcessingForm::SetProgress(double Fraction) {
    // Out-of-range fractions are clamped first: 0.25 gives 2500, and 1.3 gives 10000.
    ProgressBar1->setValue(static_cast<int>(std::clamp(Fraction, 0.0, 1.0) * 10000.0));
}

void TProcessingForm::btnCancelClick() {
    // Later clicks, Escapes and close attempts do nothing, so CancelRequested is emitted at most
    // once.
    if (FCanceled) return;
    FCanceled = true;
    btnCancel->setEnabled(false);
    emit CancelRequested();
}

void TProcessingForm::reject() {
    btnCancelClick();
}

void TProcessingForm::closeEvent(QCloseEvent* event) {
    // The close is ignored, so the window stays open and the operation, once it stops, decides
    // when it goes.
    event->ignore();
    btnCancelClick();
}
