#include "window/application.h"

#include <QApplication>
#include <QIcon>

namespace tunewright {

void SetUpApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tunewright"));
    QCoreApplication::setApplicationName(QStringLiteral("tunewright"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TUNEWRIGHT_VERSION_TEXT));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tunewright"));
    // The desktop entry's name, so that a desktop shows the installed icon with the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("tunewright"));
    QIcon icon;
    for (const char* size : {"48", "256"}) {
        icon.addFile(QStringLiteral(":/icons/tunewright-%1.png").arg(QLatin1String(size)));
    }
    QApplication::setWindowIcon(icon);
}

}  // namespace tunewright
