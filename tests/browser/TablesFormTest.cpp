#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include "browser/FieldTreeModel.h"
#include "browser/TablesForm.h"
#include "browser/TessalyForm.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/Fixtures.h"

namespace {

class TestBrowser : public TTessalyForm {
  public:
    using TTessalyForm::TTessalyForm;
    QStringList messages;

  protected:
    void ShowMessage(const QString& text) override { messages << text; }
};

// The first row under `parent` (or at the top) whose text starts with `text`.
QTreeWidgetItem* Row(QTreeWidget* list, QTreeWidgetItem* parent, const QString& text) {
    const int count = parent ? parent->childCount() : list->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* item = parent ? parent->child(i) : list->topLevelItem(i);
        if (item->text(0).startsWith(text)) return item;
    }
    return nullptr;
}

// With TESSALY_SCREENSHOTS naming a folder, the window as shown is saved there.
void SaveScreenshot(QWidget* window, const char* name) {
    const QString dir = qEnvironmentVariable("TESSALY_SCREENSHOTS");
    if (!dir.isEmpty()) window->grab().save(dir + QLatin1Char('/') + QLatin1String(name));
}

}  // namespace

class TablesFormTest : public QObject {
    Q_OBJECT
  private slots:
    // Tools › Tables (Ctrl+Shift+T): the splice PID with its cues, a cue's pre-roll, the
    // decoded content of a version, the filter, and Enter on a version shows its first packet.
    void cuesContentFilterAndJump() {
        const QString path =
            QString::fromStdString(FixturePath("external/androidx-media/sample_scte35.ts"));
        if (path.isEmpty()) QSKIP("sample_scte35 missing");
        TestBrowser browser;
        browser.show();
        QVERIFY(browser.LoadFile(path));
        QAction* tables = browser.ActionByText(QStringLiteral("Tables"));
        QVERIFY(tables);
        QCOMPARE(tables->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
        tables->trigger();
        TTablesForm* form = browser.TablesForm();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 20000);

        QTreeWidget* list = form->List();
        QTreeWidgetItem* splicePid = Row(list, nullptr, QStringLiteral("PID 0x0258"));
        QVERIFY(splicePid);
        QTreeWidgetItem* cues = Row(list, splicePid, QStringLiteral("SCTE35"));
        QVERIFY(cues);
        QCOMPARE(cues->childCount(), 2);
        const QString cue = cues->child(0)->text(1);
        QVERIFY2(cue.startsWith(QStringLiteral("splice_insert #100, splice at ")), qPrintable(cue));
        QVERIFY2(cue.contains(QStringLiteral("pre-roll ")), qPrintable(cue));

        // The second cue's content: the whole section as the detail tree shows it.
        list->setFocus();
        list->setCurrentItem(cues->child(1));
        const FieldTree& tree = static_cast<FieldTreeModel*>(form->Content()->model())->Tree();
        const std::string text = tree.ToText("  ");
        QVERIFY2(text.find("splice_insert()") != std::string::npos, text.c_str());
        QVERIFY(text.find("(correct)") != std::string::npos);
        QVERIFY(form->Figures()->toPlainText().contains(QStringLiteral("Cue: splice_insert")));
        SaveScreenshot(form, "tables-scte35.png");

        // Enter: the list shows the cue's packet (the 32nd of the file).
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(browser.RowOffset(browser.ListView1->currentIndex().row()), qint64{31 * 188});
        browser.resize(1600, 1000);
        SaveScreenshot(&browser, "tree-scte35.png");

        // The filter keeps the PIDs and tables holding its text.
        form->Filter()->setText(QStringLiteral("SDT"));
        QVERIFY(splicePid->isHidden());
        QVERIFY(!Row(list, nullptr, QStringLiteral("PID 0x0011"))->isHidden());
        // ... and the services named by the SDT.
        form->Filter()->setText(QStringLiteral("Service01"));
        QVERIFY(splicePid->isHidden());
        QTreeWidgetItem* pmtPid = Row(list, nullptr, QStringLiteral("PID 0x1000"));
        QVERIFY(!pmtPid->isHidden());
        QVERIFY(pmtPid->child(0)->text(0).endsWith(QStringLiteral("\"Service01\"")));
        form->Filter()->clear();
        QVERIFY(!splicePid->isHidden());
        form->close();
    }

    // A PMT's repetition figures, shown for the sub-table and its version.
    void repetitionFigures() {
        const QString path = QString::fromStdString(FixturePath("generated/g01_h264_aac_spts.ts"));
        if (path.isEmpty()) QSKIP("g01 missing");
        auto* form = new TTablesForm(path);
        form->show();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Running(), 20000);
        const SubTable* pat = form->Inventory().Find(0, 0, -1);
        QVERIFY(pat);
        QTreeWidgetItem* pid0 = Row(form->List(), nullptr, QStringLiteral("PID 0x0000"));
        QVERIFY(pid0);
        QTreeWidgetItem* row = Row(form->List(), pid0, QStringLiteral("PAT"));
        QVERIFY(row);
        QCOMPARE(row->text(4), QString::number(pat->repetition.count));
        form->List()->setCurrentItem(row);
        SaveScreenshot(form, "tables-repetition.png");
        QVERIFY2(row->text(5).contains(QStringLiteral(" / ")), qPrintable(row->text(5)));
        form->close();
    }
};

TESSALY_QTEST_MAIN(TablesFormTest)
#include "TablesFormTest.moc"
