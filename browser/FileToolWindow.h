#pragma once
// One tool window (overview, tables, EPG) per open capture: asked again for the same file it is
// brought to the front; for another file the old window closes and a new one is made.
#include <QPointer>
#include <QString>

template <class Window>
class FileToolWindow {
  public:
    // Shows the window of `fileName`, made by `make()` (which returns a new Window) when there
    // is none for that file.
    template <class Make>
    Window* Show(const QString& fileName, Make make) {
        if (window_ && window_->FileName() == fileName) {
            window_->show();
            window_->raise();
            window_->activateWindow();
            return window_;
        }
        if (window_) window_->close();
        window_ = make();
        window_->show();
        window_->activateWindow();
        return window_;
    }
    Window* Get() const { return window_; }

  private:
    QPointer<Window> window_;
};
