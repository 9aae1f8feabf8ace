/*
 * Lays out and paints the guide as a grid of services over time and keeps a single selected event.
 * SetGuide stores a pointer to the guide, derives the shown span from the events that have a
 * start, and clears the selection. SetGuide and SetPixelsPerHour both end in Relayout, which sizes
 * the widget to fit the span. X maps a UTC second to a pixel column, and EventRect turns an event
 * into its box. Painting, click hit-tests, key moves and Select all go through EventRect, where a
 * null rectangle marks an event that cannot be shown or selected. Select is the only place the
 * selection is set, and it emits EventSelected.
 */
#include "browser/EpgGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <ctime>

namespace {

// Formats like UtcText in EpgForm, but with the caller's format. The text is empty if the
// conversion fails.
QString ClockText(int64_t utc, const char* format) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm parts{};
    char text[32] = "";
    if (gmtime_r(&t, &parts) != nullptr) std::strftime(text, sizeof text, format, &parts);
    return QString::fromLatin1(text);
}

}  // namespace

TEpgGrid::TEpgGrid(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
}

void TEpgGrid::SetGuide(const Epg* guide) {
    FGuide = guide;
    FService = FEvent = -1;
    FFirst = FLast = 0;
    bool any = false;
    if (FGuide != nullptr) {
        for (const EpgService& s : FGuide->services) {
            for (const EpgEvent& e : s.events) {
                // Events without a start are left out of the span, and EventRect makes them
                // undrawable and unselectable. If no event has a start, FFirst and FLast stay 0.
                if (!e.has_start) continue;
                FFirst = any ? std::min(FFirst, e.start_utc) : e.start_utc;
                FLast =
                    any ? std::max(FLast, e.start_utc + e.duration_s) : e.start_utc + e.duration_s;
                any = true;
            }
        }
    }
    // For example, an earliest start of 91 234 s gives 91 234 % 3600 = 1234, so the span starts at
    // 90 000 and the hourly axis lines fall on whole hours.
    FFirst -= FFirst % 3600;  // from a whole hour
    Relayout();
}

void TEpgGrid::SetPixelsPerHour(double pixels) {
    // Values outside 2 to 4000 move to the nearer bound; for example, 10 000 becomes 4000.
    FPixelsPerHour = std::clamp(pixels, 2.0, 4000.0);
    Relayout();
}

void TEpgGrid::Relayout() {
    const int services = FGuide != nullptr ? int(FGuide->services.size()) : 0;
    // The span is at least one hour even when it is empty or shorter. Three hours at 240 px/h with
    // 5 services gives 220 + 720 + 20 = 960 by 24 + 200 + 1 = 225 pixels. The widget is resized to
    // that size because the scroll area does not resize it.
    const double hours = double(std::max<int64_t>(FLast - FFirst, 3600)) / 3600.0;
    setMinimumSize(kNameWidth + int(hours * FPixelsPerHour) + 20,
                   kAxisHeight + services * kRowHeight + 1);
    resize(minimumSize());
    update();
}

double TEpgGrid::X(int64_t utc) const {
    // For example, FFirst + 5400 s at 240 px/h gives 220 + 1.5 × 240 = 580.
    return kNameWidth + double(utc - FFirst) / 3600.0 * FPixelsPerHour;
}

QRect TEpgGrid::EventRect(int service, int event) const {
    // Returns a null rectangle for an index out of range or an event without a start.
    if (FGuide == nullptr || service < 0 || size_t(service) >= FGuide->services.size()) return {};
    const auto& events = FGuide->services[size_t(service)].events;
    if (event < 0 || size_t(event) >= events.size() || !events[size_t(event)].has_start) return {};
    const EpgEvent& e = events[size_t(event)];
    const int left = int(X(e.start_utc));
    // A box is at least 3 px wide, so very short or zero-length events stay visible and clickable.
    // It is inset 2 px within its row: service 2 gives a top of 24 + 80 + 2 = 106 and a height of
    // 36.
    const int right = std::max(left + 3, int(X(e.start_utc + e.duration_s)));
    return QRect(left, kAxisHeight + service * kRowHeight + 2, right - left, kRowHeight - 4);
}

void TEpgGrid::Select(int service, int event) {
    // An invalid or untimed event leaves the selection as it is and emits nothing.
    if (EventRect(service, event).isNull()) return;
    FService = service;
    FEvent = event;
    update();
    emit EventSelected(service, event);
}

void TEpgGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (FGuide == nullptr) return;
    // The time axis: a line each hour, the date at midnight and at the start.
    const int64_t step = FPixelsPerHour >= 40 ? 3600 : FPixelsPerHour >= 8 ? 6 * 3600 : 24 * 3600;
    p.setPen(palette().color(QPalette::Mid));
    // The axis runs at least one hour past FFirst, which matches Relayout's minimum width.
    for (int64_t t = FFirst; t <= std::max(FLast, FFirst + 3600); t += step) {
        const int x = int(X(t));
        p.drawLine(x, 0, x, height());
        // The date is printed on the first line and on any line that falls on UTC midnight.
        const bool dated = t == FFirst || t % 86400 == 0;
        p.drawText(x + 3, 16, ClockText(t, dated ? "%d.%m. %H:%M" : "%H:%M"));
    }
    for (size_t s = 0; s < FGuide->services.size(); ++s) {
        const EpgService& service = FGuide->services[s];
        const int top = kAxisHeight + int(s) * kRowHeight;
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, top, width(), top);
        for (size_t k = 0; k < service.events.size(); ++k) {
            const QRect box = EventRect(int(s), int(k));
            if (box.isNull()) continue;
            const bool selected = int(s) == FService && int(k) == FEvent;
            p.fillRect(box, selected ? palette().highlight() : palette().alternateBase());
            p.setPen(palette().color(QPalette::Dark));
            p.drawRect(box.adjusted(0, 0, -1, -1));
            p.setPen(selected ? palette().color(QPalette::HighlightedText)
                              : palette().color(QPalette::Text));
            const EpgEvent& e = service.events[k];
            p.drawText(
                box.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                QString::fromStdString(e.name.empty() ? "#" + std::to_string(e.event_id) : e.name));
        }
        // The names stay in front of the boxes.
        const QRect name(0, top, kNameWidth, kRowHeight);
        p.fillRect(name, palette().window());
        p.setPen(palette().color(QPalette::WindowText));
        const QString label = service.name.empty()
                                  ? QStringLiteral("Service %1").arg(service.service_id)
                                  : QString::fromStdString(service.name);
        p.drawText(name.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
    }
}

void TEpgGrid::mousePressEvent(QMouseEvent* event) {
    if (FGuide == nullptr) return;
    const QPoint at = event->position().toPoint();
    // A click at y = 130 gives (130 − 24) / 40 = 2, the third row. Clicks above the axis, below
    // the last row or between boxes select nothing.
    const int service = (at.y() - kAxisHeight) / kRowHeight;
    if (at.y() < kAxisHeight || size_t(service) >= FGuide->services.size()) return;
    const auto& events = FGuide->services[size_t(service)].events;
    for (size_t k = 0; k < events.size(); ++k) {
        if (EventRect(service, int(k)).contains(at)) {
            Select(service, int(k));
            return;
        }
    }
}

void TEpgGrid::keyPressEvent(QKeyEvent* event) {
    if (FGuide == nullptr || FGuide->services.empty()) return;
    // Gives the index of the service's first event that has a start, or -1.
    auto firstTimed = [&](int service) {
        const auto& events = FGuide->services[size_t(service)].events;
        for (size_t k = 0; k < events.size(); ++k)
            if (events[k].has_start) return int(k);
        return -1;
    };
    int service = FService, index = FEvent;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            if (service < 0) break;
            const int step = event->key() == Qt::Key_Left ? -1 : 1;
            // Steps only to the neighbouring index, and only when that event has a box. Index -1,
            // the end of the list or an untimed neighbour leaves the index unchanged.
            for (int k = index + step; k >= 0 && !EventRect(service, k).isNull(); k += step) {
                index = k;
                break;
            }
            break;
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int step = event->key() == Qt::Key_Up ? -1 : 1;
            // The reference time is the selected event's start. With nothing selected it is FFirst
            // and the search begins from the first service, so Down lands there.
            const int64_t at =
                service >= 0 ? FGuide->services[size_t(service)].events[size_t(index)].start_utc
                             : FFirst;
            // Walks the services in the key's direction and skips any that have no event with a
            // start.
            for (int s = service + step; s >= 0 && size_t(s) < FGuide->services.size(); s += step) {
                int best = -1;
                const auto& events = FGuide->services[size_t(s)].events;
                for (size_t k = 0; k < events.size(); ++k) {
                    if (!events[k].has_start) continue;
                    // Keeps the last event in list order that starts at or before `at`, or the
                    // first timed event if none does. For example, with `at` = 20:00 and events at
                    // 19:00, 19:45 and 20:30, it picks 19:45.
                    if (best < 0 || events[k].start_utc <= at) best = int(k);
                }
                if (best >= 0) {
                    service = s;
                    index = best;
                    break;
                }
            }
            break;
        }
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // With nothing selected, Left, Right and Up (and a Down that found nothing) fall back to the
    // first timed event of the first service that has one.
    if (service < 0) {
        for (size_t s = 0; s < FGuide->services.size() && service < 0; ++s)
            if (firstTimed(int(s)) >= 0) {
                service = int(s);
                index = firstTimed(int(s));
            }
    }
    // Selects only on a real change, so a key that moves nothing emits no signal.
    if (service >= 0 && (service != FService || index != FEvent)) Select(service, index);
}
