// Text crossing between Qt and the core: paths and the core's messages are bytes in the file
// system's encoding on POSIX, and UTF-8 on Windows, where the file layer speaks UTF-16 to the
// system.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

#include "common/text_escaping.h"

namespace tunewright {

inline std::string ToCoreText(const QString& text) {
#ifdef Q_OS_WIN
    return text.toUtf8().toStdString();
#else
    return QFile::encodeName(text).toStdString();
#endif
}

inline QString FromCoreText(std::string_view text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
#ifdef Q_OS_WIN
    return QString::fromUtf8(bytes);
#else
    return QFile::decodeName(bytes);
#endif
}

// Core text shown on a line of the log pane, escaped as on a terminal: a name's control
// characters, controls of direction and bytes that are not UTF-8 would otherwise break the line,
// show its letters in another order or vanish into U+FFFD.
inline QString ShownText(std::string_view text) {
    return FromCoreText(Escape(text, EscapePolicy::kTerminalLine));
}

}  // namespace tunewright
