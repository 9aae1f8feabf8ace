#pragma once
#include <QDialog>
#include <QString>

// Help › About: the program's name and version, the Qt it runs on, the validator module it
// would load, and the licences of the components it is made of.
class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // The box's text, for the tests.
    QString Text() const;

  private:
    QString FText;
};
