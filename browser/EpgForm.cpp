/*
 * Runs the programme-guide scan of one file on a worker thread and shows the result. The
 * constructor builds the controls and calls Start(), which launches the thread. The thread
 * forwards progress to the bar and, once ScanEpg returns, posts the filled guide back to the
 * window's thread. There ScanDone moves it into FGuide, joins the thread and gives the grid a
 * pointer to FGuide. Selecting an event in the grid fills the details pane through ShowEvent.
 * Cancel only raises the shared flag, while closing or destroying the window also waits for the
 * thread to end.
 */
#include "browser/EpgForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <ctime>
#include <memory>

#include "browser/EpgGrid.h"
#include "core/TextFormat.h"

namespace {

// Formats UTC seconds as a date and time. If gmtime_r fails, the text stays empty.
QString UtcText(int64_t utc) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm parts{};
    char text[40] = "";
    if (gmtime_r(&t, &parts) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return QString::fromLatin1(text);
}

}  // namespace

TEpgForm::TEpgForm(const QString& FileName, QWidget* parent)
    : QWidget(parent, Qt::Window), FFileName(FileName) {
    // The window deletes itself on close, so StopScan runs in closeEvent and again in the
    // destructor. The second call finds no joinable thread.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("EPG - ") + FileName);
    resize(1200, 760);

    FStatus = new QLabel(this);
    FProgress = new QProgressBar(this);
    // The bar counts thousandths, to match the fraction × 1000 posted by the progress callback.
    FProgress->setRange(0, 1000);
    FCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(FCancel, &QPushButton::clicked, this, &TEpgForm::Cancel);
    auto* hour = new QPushButton(QStringLiteral("&Hour"), this);
    auto* day = new QPushButton(QStringLiteral("&Day"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Zoom:"), this));
    top->addWidget(hour);
    top->addWidget(day);
    top->addWidget(FStatus, 1);
    top->addWidget(FProgress);
    top->addWidget(FCancel);

    FGrid = new TEpgGrid;
    FScroll = new QScrollArea(this);
    FScroll->setWidget(FGrid);
    // The scroll area does not resize the grid: the grid keeps the size its Relayout sets, and the
    // area scrolls over it.
    FScroll->setWidgetResizable(false);
    connect(FGrid, &TEpgGrid::EventSelected, this, [this](int service, int event) {
        ShowEvent(service, event);
        // Scrolls so the centre of the selected box is visible with a margin of 100 px to the
        // sides and 40 px above and below. This applies to clicks and arrow keys alike.
        FScroll->ensureVisible(FGrid->EventRect(service, event).center().x(),
                               FGrid->EventRect(service, event).center().y(), 100, 40);
    });
    auto zoom = [this](double pixels) {
        FGrid->SetPixelsPerHour(pixels);
        // Focus goes back to the grid, so the arrow keys keep moving the selection after a zoom
        // button was pressed.
        FGrid->setFocus();
    };
    connect(hour, &QPushButton::clicked, this, [zoom] { zoom(kHourZoom); });
    connect(day, &QPushButton::clicked, this, [zoom] { zoom(kDayZoom); });
    FDetails = new QPlainTextEdit(this);
    FDetails->setReadOnly(true);
    // The details pane is at most twelve text lines tall.
    FDetails->setMaximumHeight(FDetails->fontMetrics().lineSpacing() * 12);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(FScroll);
    split->addWidget(FDetails);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    Start();
}

TEpgForm::~TEpgForm() {
    StopScan();
}

// Raises the flag that ScanEpg receives as its cancel flag, then waits for the worker. After the
// join the worker thread has ended.
void TEpgForm::StopScan() {
    FCancelFlag = true;
    if (FThread.joinable()) FThread.join();
}

void TEpgForm::closeEvent(QCloseEvent* event) {
    StopScan();
    event->accept();
}

// Does not wait. The scan's end still arrives through ScanDone, which shows the run's message when
// the status is not Ok.
void TEpgForm::Cancel() {
    FCancelFlag = true;
}

void TEpgForm::Start() {
    FRunning = true;
    FStatus->setText(QStringLiteral("Scanning..."));
    const std::string path = FFileName.toStdString();
    // The path is copied into the lambda as a std::string, so the worker never reads FFileName.
    FThread = std::thread([this, path] {
        RunOptions options;
        options.cancel = &FCancelFlag;
        // Progress calls arrive on the worker thread, and each one is queued to the bar's thread.
        // For example, 0.4237 becomes the value 423.
        options.progress = [this](double fraction) {
            QMetaObject::invokeMethod(
                FProgress, [bar = FProgress, fraction] { bar->setValue(int(fraction * 1000)); },
                Qt::QueuedConnection);
        };
        // The guide is filled in a shared heap object. The completion lambda holds its own
        // reference until it runs on the window's thread and moves the content into FGuide. As a
        // result, FGuide is only written on that thread.
        auto guide = std::make_shared<Epg>();
        const RunResult run = ScanEpg(path, options, *guide);
        QMetaObject::invokeMethod(
            this,
            [this, guide, status = int(run.status), message = QString::fromStdString(run.message)] {
                FGuide = std::move(*guide);
                ScanDone(status, message);
            },
            Qt::QueuedConnection);
    });
}

void TEpgForm::ScanDone(int Status, const QString& Message) {
    // The completion is posted as the worker's last step, so this join only waits for the thread
    // function to return.
    if (FThread.joinable()) FThread.join();
    FRunning = false;
    FCancel->setEnabled(false);
    FProgress->setValue(1000);
    // The grid keeps a pointer to FGuide rather than a copy, so FGuide must stay in place for as
    // long as the grid shows it.
    FGrid->SetGuide(&FGuide);
    // On Ok with 15 events in 2 services, the status reads "15 events of 2 services"; on any other
    // status it shows the run's message.
    FStatus->setText(Status == int(RunStatus::Ok) ? QStringLiteral("%1 events of %2 services")
                                                        .arg(FGuide.EventCount())
                                                        .arg(FGuide.services.size())
                                                  : Message);
    FGrid->setFocus();
    emit Finished();
}

void TEpgForm::ShowEvent(int Service, int Event) {
    // The indices come from the grid's EventSelected, which fires only for an existing event that
    // has a start, so they are not checked here.
    const EpgService& s = FGuide.services[size_t(Service)];
    const EpgEvent& e = s.events[size_t(Event)];
    QStringList lines;
    // For an unnamed service 10 with event 7 "News", this gives "service 10, event 7: News". A
    // named service puts its name and ", " in front.
    lines << QStringLiteral("%1service %2, event %3: %4")
                 .arg(s.name.empty() ? QString()
                                     : QString::fromStdString(s.name) + QStringLiteral(", "))
                 .arg(s.service_id)
                 .arg(e.event_id)
                 .arg(QString::fromStdString(e.name));
    // An event without a start shows "not defined". ", scrambled" is appended when free_ca_mode is
    // set.
    lines << QStringLiteral("Start %1, duration %2, %3%4")
                 .arg(e.has_start ? UtcText(e.start_utc) : QStringLiteral("not defined"),
                      QString::fromStdString(SecondsToTimeStr(e.duration_s)),
                      QString::fromStdString(RunningStatusName(e.running_status)),
                      e.free_ca_mode ? QStringLiteral(", scrambled") : QString());
    for (uint8_t genre : e.genres)
        lines << QStringLiteral("Genre: ") + QString::fromStdString(GenreName(genre));
    if (!e.text.empty()) lines << QString::fromStdString(e.text);
    if (!e.extended_text.empty()) lines << QString::fromStdString(e.extended_text);
    // One line per component: stream content/component type, tag, language and text.
    for (const EpgComponent& c : e.components)
        lines << QStringLiteral("Component %1/%2 tag %3 %4 %5")
                     .arg(c.stream_content)
                     .arg(c.component_type)
                     .arg(c.component_tag)
                     .arg(QString::fromStdString(c.language), QString::fromStdString(c.text));
    FDetails->setPlainText(lines.join(QLatin1Char('\n')));
}
