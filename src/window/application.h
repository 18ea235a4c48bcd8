// The application's names, version, icon and Qt's translations, set once the application object
// exists: message boxes are titled "Tunewright", and the window's settings are kept under these
// names.
#pragma once

#include <QString>

namespace tunewright {

// The names and version alone, which need no display: --help and --version show them.
void SetUpNames();

void SetUpApplication();

// The title of message boxes. It is not the application's display name: Qt appends that to
// every window title that differs from it, and the window's title is "Tunewright 1.0b" alone.
inline QString MessageTitle() {
    return QStringLiteral("Tunewright");
}

}  // namespace tunewright
