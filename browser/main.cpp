#include <QApplication>

#include "browser/TessalyForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane Media Solutions"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaly"));
    const QStringList args = app.arguments();
    TTessalyForm form(args.size() > 1 ? args.at(1) : QString());
    form.show();
    return app.exec();
}
