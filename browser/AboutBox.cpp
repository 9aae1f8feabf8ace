/*
 * Builds the About dialog once in the constructor. The rich text is assembled from the program
 * version, the running and build-time Qt versions and a line that describes the validator module
 * as it is found on disk. It sits beside the application icon, above a row with Close and About Qt
 * buttons. Text() returns that same text, so it can be checked without showing the dialog.
 */
#include "browser/AboutBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ModuleFolders.h"
#include "platform/Version.h"
#include "validation/ReportCollector.h"
#include "validation/VantorModule.h"

namespace {

// The module the validation would load, with the version it reports: a module of another build
// beside the program shows here.
QString ValidatorModuleLine() {
    // The full path is the folder string followed directly by the file name.
    const std::string name = ModuleFlagToFileName(8);  // Tavrin
    const std::string path = ValidationModulesFolder(name) + name;
    const QString shownPath = QString::fromStdString(path).toHtmlEscaped();
    // A missing file is reported by its bare name and no load is tried. A file that is present is
    // really loaded, using a collector local to this call, so the line shows whether this build
    // can open it.
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return QStringLiteral("Validator module: %1 not found").arg(QString::fromStdString(name));
    TReportCollector sink;
    TVantorModule module;
    std::string error;
    // The loader's message in `error` is not shown; the line only says that the module cannot be
    // loaded.
    if (!module.Load(path, &sink, error))
        return QStringLiteral("Validator module: %1 cannot be loaded").arg(shownPath);
    // An empty version reads "(no version given)". The name, version and path are HTML-escaped
    // because they end up inside the dialog's rich text.
    const QString version = module.Version().empty()
                                ? QStringLiteral("(no version given)")
                                : QString::fromStdString(module.Version()).toHtmlEscaped();
    return QStringLiteral("Validator module: %1 %2, %3")
        .arg(QString::fromStdString(module.Name()).toHtmlEscaped(), version, shownPath);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Tessaly"));
    // %1 is the escaped version and %2 the module line, which is already escaped where needed. %3
    // is the Qt version running now and is used twice. %4 is the Qt version the program was
    // compiled against, which can differ from %3 when other Qt libraries are installed.
    const QString version = QString::fromLatin1(TessalyVersion());
    FText =
        QStringLiteral(
            "<h2>Tessaly</h2>"
            "<p>Version %1</p>"
            "<p>Browse, search, cut and validate MPEG-2 transport streams (ISO/IEC 13818-1 with "
            "DVB service information). The command line <tt>tessaly-cli</tt> and the validator "
            "module Tavrin of this build carry the same version.</p>"
            "<p>%2</p>"
            "<p>Qt %3 (built with Qt %4)</p>"
            "<h3>Components and licences</h3>"
            "<p><b>Tessaly</b>, <b>tessaly-cli</b> and <b>Tavrin</b>: &copy; the Tessaly "
            "developers.</p>"
            "<p><b>Qt</b> %3 (Qt Core, Qt GUI, Qt Widgets): GNU Lesser General Public License, "
            "version 3, linked dynamically, so the Qt libraries on this system may be replaced "
            "by other builds of the same version. Source and licence: "
            "<a href=\"https://www.qt.io/\">www.qt.io</a>; on Debian "
            "<tt>/usr/share/doc/libqt6core6/copyright</tt>.</p>"
            "<p>Beyond Qt, the programs and the module link only the system's C and C++ "
            "libraries.</p>")
            .arg(version.toHtmlEscaped(), ValidatorModuleLine(), QString::fromLatin1(qVersion()),
                 QStringLiteral(QT_VERSION_STR));

    // The icon label stays empty when no window icon is set. It is top-aligned so that it lines up
    // with the heading.
    auto* icon = new QLabel;
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);

    auto* text = new QLabel(FText);
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    // Links open in the system browser. TextBrowserInteraction lets the links be followed by mouse
    // or keyboard and lets the text be selected.
    text->setOpenExternalLinks(true);
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    text->setMinimumWidth(460);

    // Close emits rejected(), so Close and Escape both end in reject(). Close is the default
    // button, so Enter also closes the dialog.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* aboutQt =
        buttons->addButton(QStringLiteral("About &Qt"), QDialogButtonBox::ActionRole);
    connect(aboutQt, &QPushButton::clicked, this, [this] { QMessageBox::aboutQt(this); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

QString TAboutBox::Text() const {
    return FText;
}
