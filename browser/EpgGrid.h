#pragma once
// The guide drawn as a grid: one row per service (its SDT name on the left), time running to the
// right, each event a box with its name. Arrow keys move the selection from event to event
// (Left/Right in a service, Up/Down to the next service's event at the same time); a click
// selects the event under it.
#include <QWidget>

#include "analysis/Epg.h"

class TEpgGrid : public QWidget {
    Q_OBJECT
  public:
    explicit TEpgGrid(QWidget* parent = nullptr);

    void SetGuide(const Epg* guide);
    // Pixels per hour of the time axis.
    void SetPixelsPerHour(double pixels);
    double PixelsPerHour() const { return FPixelsPerHour; }
    // The selected event: its service and its index there; -1 for none.
    int SelectedService() const { return FService; }
    int SelectedEvent() const { return FEvent; }
    void Select(int service, int event);
    // Where an event's box lies in the widget.
    QRect EventRect(int service, int event) const;

    static constexpr int kNameWidth = 220;
    static constexpr int kRowHeight = 40;
    static constexpr int kAxisHeight = 24;

  signals:
    void EventSelected(int service, int event);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Relayout();
    double X(int64_t utc) const;

    const Epg* FGuide = nullptr;
    int64_t FFirst = 0, FLast = 0;  // the span shown, UTC seconds
    double FPixelsPerHour = 240;
    int FService = -1, FEvent = -1;
};
