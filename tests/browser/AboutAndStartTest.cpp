// Help > About, and the program's own command line: --version, --help and --quit-after-load,
// run as the installed program would be.
#include <QAction>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include "browser/AboutBox.h"
#include "browser/ProgramOptions.h"
#include "browser/TessalyForm.h"
#include "platform/Version.h"
#include "tests/browser/QtTestMain.h"
#include "tests/support/Fixtures.h"
#include "tests/support/StreamBuilder.h"

namespace {

// Compares menu and item texts with the '&' mnemonic markers removed, and gives nullptr when
// either text is not found.
QAction* MenuAction(QMainWindow& window, const QString& menu, const QString& item) {
    const auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    for (QAction* top : window.menuBar()->actions())
        if (plain(top->text()) == menu)
            for (QAction* action : top->menu()->actions())
                if (plain(action->text()) == item) return action;
    return nullptr;
}

// status stays -1 when the program timed out or did not exit normally.
struct Run {
    int status = -1;
    QString out;
};

// The built program, with the test's settings folder and the offscreen platform.
Run RunTessaly(const QStringList& arguments) {
    QProcess process;
    // The program is started from BinDir().
    process.start(QString::fromStdString(BinDir() + "/Tessaly"), arguments);
    Run run;
    // Waits up to 60 s; on timeout it kills the process and waits again so nothing outlives the
    // QProcess, then returns status -1 with no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash gives -1 rather than whatever exitCode() holds.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

}  // namespace

class AboutAndStartTest : public QObject {
    Q_OBJECT

  private slots:
    void aboutShowsVersionQtAndLicences() {
        TTessalyForm form;
        form.show();
        QAction* about = MenuAction(form, QStringLiteral("Help"), QStringLiteral("About"));
        QVERIFY(about != nullptr);
        QVERIFY(about->isEnabled());
        QString text;
        // The About box is modal, so trigger() blocks in its event loop; this zero-delay timer
        // fires inside that loop, reads the text and rejects the box so trigger() can return.
        QTimer::singleShot(0, [&text] {
            if (auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget())) {
                text = box->Text();
                box->reject();
            }
        });
        about->trigger();
        // text stays empty when the active modal widget was not a TAboutBox.
        QVERIFY2(!text.isEmpty(), "Help > About showed no About box");
        QVERIFY(text.contains(QString::fromLatin1(TessalyVersion())));
        QVERIFY(text.contains(QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()))));
        QVERIFY(text.contains(QStringLiteral("GNU Lesser General Public License, version 3")));
        // The module the validation would load, the one built beside the program here, with
        // the version it reports.
        QVERIFY2(text.contains(QStringLiteral("Validator module: Tavrin %1, %2/Tavrin.qvl")
                                   .arg(TessalyVersion(), QString::fromStdString(BinDir()))),
                 qPrintable(text));
    }

    // The rows check that --quit-after-load works before or after the file, that only the first
    // file is taken, and that "--" makes the next argument a file name even when it looks like an
    // option.
    void optionsFromTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("quit");
        QTest::newRow("nothing") << QStringList{} << QString() << false;
        QTest::newRow("file") << QStringList{"a.ts"} << "a.ts" << false;
        QTest::newRow("quit before") << QStringList{"--quit-after-load", "a.ts"} << "a.ts" << true;
        QTest::newRow("quit after") << QStringList{"a.ts", "--quit-after-load"} << "a.ts" << true;
        QTest::newRow("first file") << QStringList{"a.ts", "b.ts"} << "a.ts" << false;
        QTest::newRow("after --") << QStringList{"--", "--quit-after-load"} << "--quit-after-load"
                                  << false;
    }
    void optionsFromTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(bool, quit);
        const ProgramOptions options =
            ParseProgramOptions(QStringList{QStringLiteral("Tessaly")} + arguments);
        QCOMPARE(options.fileName, file);
        QCOMPARE(options.quitAfterLoad, quit);
    }

    // Answered without a display or a window, as help2man and scripts need.
    void versionAndHelpWithoutWindow() {
        const Run version = RunTessaly({QStringLiteral("--version")});
        QCOMPARE(version.status, 0);
        // The whole output must be this single line.
        QCOMPARE(version.out, QStringLiteral("Tessaly %1\n").arg(TessalyVersion()));
        const Run help = RunTessaly({QStringLiteral("--help")});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("Usage: Tessaly [OPTION]... [FILE]")));
        QVERIFY(help.out.contains(QStringLiteral("--quit-after-load")));
    }

    // Exit status 0 once the file is open, 1 when it cannot be: the message box of the failure
    // must not keep the program waiting.
    void quitAfterLoad_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        // Static, so the folder and its files still exist when the quitAfterLoad rows run after
        // this data function returns.
        static TempDir dir;
        WriteWholeFile(dir.File("good.ts"), MakeStream(40));
        // Text rather than packets, so the load is expected to fail with status 1.
        WriteWholeFile(dir.File("text.ts"), std::vector<uint8_t>(4000, 'x'));
        QTest::newRow("stream") << QString::fromStdString(dir.File("good.ts")) << 0;
        QTest::newRow("sample") << QStringLiteral(TESSALY_SOURCE_DIR
                                                  "/samples/g01_h264_aac_spts.ts")
                                << 0;
        QTest::newRow("not a stream") << QString::fromStdString(dir.File("text.ts")) << 1;
        QTest::newRow("missing") << QString::fromStdString(dir.File("missing.ts")) << 1;
        // With no file named, the program is still expected to exit with 0.
        QTest::newRow("no file") << QString() << 0;
    }
    void quitAfterLoad() {
        QFETCH(QString, file);
        QFETCH(int, status);
        QStringList arguments{QStringLiteral("--quit-after-load")};
        // The empty "no file" row passes the option alone.
        if (!file.isEmpty()) arguments << file;
        QCOMPARE(RunTessaly(arguments).status, status);
    }
};

TESSALY_QTEST_MAIN(AboutAndStartTest)
#include "AboutAndStartTest.moc"
