// tunewright-bench-window: the window's "Convert RTTL to RE" on the paths of a list, for the
// bench driver. The batch starts as `tunewright FILE...` starts it, with all the paths at once,
// as a user's pick of a whole folder would, and runs on its thread as it does for a user. Timed
// from the start to the batch's end with every line shown: starting Qt is not part of a batch.
//
// Usage: tunewright-bench-window --first-id N --files-from LIST --time-file PATH
// Exits 0 when the batch ran to its end, 3 when an error ended it.
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "window/tmain.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The window remembers its dialogs' folders: every run starts without any, as a first start
    // does, and leaves nothing in the user's settings.
    const QTemporaryDir settings;
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, settings.path());
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The window's Convert RTTL to RE on the paths of a list, timed"));
    parser.addHelpOption();
    const QCommandLineOption firstIdOption(QStringLiteral("first-id"),
                                           QStringLiteral("The First ID field's text."),
                                           QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption listOption(QStringLiteral("files-from"),
                                        QStringLiteral("The sources, one path a line."),
                                        QStringLiteral("LIST"));
    const QCommandLineOption timeOption(
        QStringLiteral("time-file"),
        QStringLiteral("Where to write the seconds of the batch and of its first line."),
        QStringLiteral("PATH"));
    parser.addOptions({firstIdOption, listOption, timeOption});
    parser.process(application);
    const QString listPath = parser.value(listOption);
    const QString timePath = parser.value(timeOption);
    QFile list(listPath);
    if (listPath.isEmpty() || timePath.isEmpty()) {
        std::fprintf(stderr, "tunewright-bench-window: --files-from and --time-file are needed\n");
        return 2;
    }
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tunewright-bench-window: cannot read %s\n",
                     listPath.toLocal8Bit().constData());
        return 2;
    }
    QStringList paths;
    while (!list.atEnd()) {
        const QString path = QString::fromLocal8Bit(list.readLine()).trimmed();
        if (!path.isEmpty()) {
            paths.append(path);
        }
    }

    Tmain window;
    window.show();
    window.EID->setText(parser.value(firstIdOption));
    // An error box would wait for a click: its message goes to standard error instead.
    bool stopped = false;
    QTimer errorBoxes;
    QObject::connect(&errorBoxes, &QTimer::timeout, [&stopped] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "tunewright-bench-window: %s\n",
                         box->text().toLocal8Bit().constData());
            stopped = true;
            box->accept();
        }
    });
    errorBoxes.start(50);
    QApplication::processEvents();

    QEventLoop batch;
    QObject::connect(&window, &Tmain::BatchFinished, &batch, &QEventLoop::quit);
    // When the first line shows, the user sees that the batch has started.
    std::chrono::steady_clock::time_point firstLine;
    QObject::connect(window.Memo->document(), &QTextDocument::contentsChanged, [&] {
        if (firstLine == std::chrono::steady_clock::time_point() &&
            window.Memo->OutcomeAt(0) != nullptr) {
            firstLine = std::chrono::steady_clock::now();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    window.ConvertFiles(paths);
    if (window.BatchRunning()) {
        batch.exec();
    }
    // The log pane's repaint after the batch is part of what the user waits for.
    QApplication::processEvents();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::FILE* timeFile = std::fopen(timePath.toLocal8Bit().constData(), "w");
    const double firstLineSeconds = std::chrono::duration<double>(firstLine - start).count();
    if (timeFile == nullptr ||
        std::fprintf(timeFile, "%.9f %.9f\n", seconds, firstLineSeconds) < 0 ||
        std::fclose(timeFile) != 0) {
        std::fprintf(stderr, "tunewright-bench-window: cannot write the time file\n");
        return 2;
    }
    return stopped ? 3 : 0;
}
