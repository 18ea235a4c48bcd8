// Text crossing between Qt and the core: paths and the core's messages are bytes in the file
// system's encoding on POSIX, and UTF-8 on Windows, where the file layer speaks UTF-16 to the
// system.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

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

}  // namespace tunewright
