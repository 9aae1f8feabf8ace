/*
 * Starts the browser. Information options are answered first, and the process exits before any Qt
 * application exists. After that, the application identity and icon are set, the remaining
 * arguments are parsed and the main form is shown with the named file.
 */
#include <QApplication>
#include <QIcon>

#include "browser/ProgramOptions.h"
#include "browser/TessalyForm.h"
#include "platform/Version.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = AnswerInformationOptions(argc, argv)) return *status;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane Media Solutions"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaly"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(TessalyVersion()));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tessaly")));
    const ProgramOptions options = ParseProgramOptions(app.arguments());
    TTessalyForm form(options.fileName);
    ShowForm(form, options);
    return app.exec();
}
