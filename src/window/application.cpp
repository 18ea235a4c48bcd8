#include "window/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// The icon's resources live in a static library: naming their initialiser links them in.
static void AddIconResources() {
    Q_INIT_RESOURCE(tunewright);
}

namespace tunewright {

void SetUpNames() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tunewright"));
    QCoreApplication::setApplicationName(QStringLiteral("tunewright"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TUNEWRIGHT_VERSION_TEXT));
}

void SetUpApplication() {
    SetUpNames();
    // Qt's own texts (the file dialog's labels and buttons, the message boxes' buttons) in the
    // user's language, as the dialogs' dates and columns already are; the program's own texts are
    // English.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
    // The desktop entry's name, so that a desktop shows the installed icon with the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("tunewright"));
    AddIconResources();
    QIcon icon;
    for (const char* size : {"48", "256"}) {
        icon.addFile(QStringLiteral(":/icons/tunewright-%1.png").arg(QLatin1String(size)));
    }
    QApplication::setWindowIcon(icon);
}

}  // namespace tunewright
