/*
 * Handles the command line in three steps. AnswerInformationOptions reads the raw arguments before
 * any Qt object exists. ParseProgramOptions reads the arguments Qt leaves behind. ShowForm shows
 * the main window; with --quit-after-load it also ends the program from the main loop, with a
 * status that tells whether the file was opened.
 */
#include "browser/ProgramOptions.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "browser/TessalyForm.h"
#include "platform/Version.h"

namespace {

constexpr const char* kHelp =
    "Usage: Tessaly [OPTION]... [FILE]\n"
    "Browse, search, cut and validate the MPEG-2 transport stream FILE (packets of 188, 192,\n"
    "196, 204 or 212 bytes).\n"
    "\n"
    "  --quit-after-load  open FILE, then close the window and exit: status 0 when FILE\n"
    "                     was opened (or none was given), 1 when it was not\n"
    "  -h, --help         print this help and exit\n"
    "  -v, --version      print the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted too. Validator modules are loaded\n"
    "from the program's folder, else from ../lib/tessaly/modules beside that folder.\n";

constexpr const char* kQuitAfterLoad = "--quit-after-load";

}  // namespace

std::optional<int> AnswerInformationOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Arguments after "--" are never options, so a file named "-h" placed after it does not
        // print help.
        if (std::strcmp(arg, "--") == 0) break;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("Tessaly %s\n", TessalyVersion());
            return 0;
        }
    }
    return std::nullopt;
}

ProgramOptions ParseProgramOptions(const QStringList& arguments) {
    ProgramOptions options;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // Only the first "--" ends the options; any later "--" counts as an ordinary argument.
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg == QLatin1String(kQuitAfterLoad)) {
            options.quitAfterLoad = true;
        } else if (options.fileName.isEmpty()) {
            options.fileName = arg;
        }
    }
    return options;
}

void ShowForm(TTessalyForm& form, const ProgramOptions& options) {
    if (!options.quitAfterLoad) {
        form.show();
        return;
    }
    // Closing the message box or the window then cannot end the program before the status below is
    // chosen.
    QApplication::setQuitOnLastWindowClosed(false);
    // Showing the window loads the file; a message box of a failed load would wait for a click.
    QTimer closer;
    // With interval 0 the timer fires whenever the event loop is idle. That includes the nested
    // loop of a message box that show() opens, so such a box is closed at once.
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start();
    form.show();
    // The timer stops once show() returns, so dialogs opened later are not closed.
    closer.stop();
    // Queued only now, so that it runs in the main loop: an exit asked for inside the message
    // box's loop would be forgotten by the main one.
    const bool fileRequested = !options.fileName.isEmpty();
    QTimer::singleShot(0, &form, [&form, fileRequested] {
        // For example, a file was named but could not be opened, so HasDocument is false and the
        // status is 1.
        const int status = !fileRequested || form.HasDocument() ? 0 : 1;
        form.close();
        QCoreApplication::exit(status);
    });
}
