#pragma once
#include <QDialog>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The window a running operation shows: what it reads and writes, its progress and speed, and
// Cancel. It does not block the main window.
class TProcessingForm : public QDialog {
    Q_OBJECT
  public:
    TProcessingForm(const QString& Operation, QWidget* parent);

    // Appends a line to the messages.
    void AddMessage(const QString& text);
    // Replaces the last line of the messages (nothing when there is none).
    void UpdateLastMessage(const QString& text);
    // The progress bar, 0..1.
    void SetProgress(double Fraction);
    bool Canceled() const { return FCanceled; }

    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnCancel = nullptr;

  signals:
    void CancelRequested();

  public slots:
    void btnCancelClick();

  protected:
    // Escape and the window's close button cancel the operation; the window closes when it ends.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    bool FCanceled = false;
};
