/*
 * Drives the main window through Tools › EPG on a sample capture and checks the guide form it
 * opens. The test waits for the form's run to end, then walks every service and event of the
 * guide, matching each event's box in the grid against its service's row band. With focus on the
 * grid, arrow keys move the selection and the details pane must follow. The Day and Hour buttons
 * set the grid's pixels per hour, and when TESSALY_SCREENSHOTS is set a picture of the form is
 * saved in that directory.
 */
#include <QPlainTextEdit>
#include <QPushButton>

#include "browser/EpgForm.h"
#include "browser/EpgGrid.h"
#include "browser/TessalyForm.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/Fixtures.h"

class EpgFormTest : public QObject {
    Q_OBJECT
  private slots:
    // Tools › EPG (Ctrl+Shift+E) on the HbbTV sample: every timed event gets one box in its
    // service's row; the arrow keys select events and the details follow; Hour and Day zoom.
    void gridSelectionAndZoom() {
        const QString path =
            QString::fromStdString(FixturePath("external/androidx-media/sample_ait.ts"));
        // The test treats an empty path as a missing fixture and skips instead of failing.
        if (path.isEmpty()) QSKIP("sample_ait missing");
        TTessalyForm browser;
        browser.show();
        QVERIFY(browser.LoadFile(path));
        QAction* epg = browser.ActionByText(QStringLiteral("EPG"));
        QVERIFY(epg);
        QCOMPARE(epg->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
        epg->trigger();
        TEpgForm* form = browser.EpgForm();
        QVERIFY(form);
        // Guide() is read only after Running() turns false; the wait polls for up to 20 seconds
        // while events are processed.
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 20000);
        const Epg& guide = form->Guide();
        QVERIFY(guide.EventCount() > 1);
        TEpgGrid* grid = form->Grid();
        int boxes = 0;
        for (size_t s = 0; s < guide.services.size(); ++s) {
            // Service s owns the band from kAxisHeight + s × kRowHeight, kRowHeight pixels high,
            // so service 2 starts two row heights under the time axis.
            const QRect row(0, TEpgGrid::kAxisHeight + int(s) * TEpgGrid::kRowHeight, grid->width(),
                            TEpgGrid::kRowHeight);
            for (size_t k = 0; k < guide.services[s].events.size(); ++k) {
                const QRect box = grid->EventRect(int(s), int(k));
                // An event without a start has no place on the time axis: its rect must be null,
                // and an event with a start must have a non-null one.
                QCOMPARE(box.isNull(), !guide.services[s].events[k].has_start);
                if (box.isNull()) continue;
                QVERIFY(row.contains(box));
                ++boxes;
            }
        }
        QVERIFY(boxes > 1);

        grid->setFocus();
        // From a grid with nothing selected, the first Right must select some event;
        // SelectedService and SelectedEvent then index the guide.
        QTest::keyClick(grid, Qt::Key_Right);
        QVERIFY(grid->SelectedEvent() >= 0);
        const EpgEvent& first =
            guide.services[size_t(grid->SelectedService())].events[size_t(grid->SelectedEvent())];
        QVERIFY2(form->Details()->toPlainText().contains(QString::fromStdString(first.name)),
                 qPrintable(form->Details()->toPlainText()));
        QVERIFY(form->Details()->toPlainText().contains(QStringLiteral("Start ")));
        const int before = grid->SelectedEvent();
        QTest::keyClick(grid, Qt::Key_Right);
        // A second Right must move the selection unless the selected service has a single event,
        // where there is nowhere to go.
        QVERIFY(grid->SelectedEvent() != before ||
                guide.services[size_t(grid->SelectedService())].events.size() == 1);

        const int wide = grid->width();
        for (QPushButton* button : form->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("&Day")) button->click();
        }
        QCOMPARE(grid->PixelsPerHour(), TEpgForm::kDayZoom);
        // The Day zoom may not widen the grid compared with the width before.
        QVERIFY(grid->width() <= wide);
        for (QPushButton* button : form->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("&Hour")) button->click();
        }
        QCOMPARE(grid->PixelsPerHour(), TEpgForm::kHourZoom);

        const QString shots = qEnvironmentVariable("TESSALY_SCREENSHOTS");
        if (!shots.isEmpty()) {
            // The fixed size and short wait let the layout settle before grab(), so saved pictures
            // have the same size from run to run.
            form->resize(1600, 1000);
            QTest::qWait(50);
            form->grab().save(shots + QStringLiteral("/epg-grid.png"));
        }
        form->close();
    }
};

TESSALY_QTEST_MAIN(EpgFormTest)
#include "EpgFormTest.moc"
