// tunewright: the window program. The application object runs the window until it is closed;
// RTTL and MIDI files named on the command line (as a file manager's "Open with" does) are
// converted once the window is open, as if dropped on it.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include "files/file.h"
#include "window/application.h"
#include "window/interrupts.h"
#include "window/tmain.h"

namespace {

void DescribeOptions(QCommandLineParser& options) {
    options.setApplicationDescription(
        QStringLiteral("Converts RTTL ringtones into RE files and renumbers RE files."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("RTTL and MIDI files to convert once the window is open."),
        QStringLiteral("[FILE...]"));
}

// --help and --version answer without a display. They are looked for before the window's
// application object exists, since making that one without a display ends the program; Qt's
// own options (-platform, ...) are not known yet, so nothing else is judged here.
void AnswerHelpOrVersion(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    tunewright::SetUpNames();
    QCommandLineParser options;
    DescribeOptions(options);
    if (!options.parse(QCoreApplication::arguments())) {
        return;
    }
    if (options.isSet(QStringLiteral("help"))) {
        options.showHelp(EXIT_SUCCESS);
    }
    if (options.isSet(QStringLiteral("version"))) {
        options.showVersion();
    }
}

// Whether the window can have a display: a platform named on the command line or in
// QT_QPA_PLATFORM is taken at its word; otherwise an X or Wayland display must be named.
bool HasDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QLatin1String argument(argv[i]);
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform")) {
            return true;
        }
    }
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: no thread of the program or of Qt takes the signals that end it;
    // the file layer's own thread waits for them (InterruptWatch hands the first one on).
    tunewright::InstallInterruptCleanup();
    AnswerHelpOrVersion(argc, argv);
    if (!HasDisplay(argc, argv)) {
        std::fputs(
            "tunewright: no display to open the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set); tunewright-cli converts and renumbers without one\n",
            stderr);
        return EXIT_FAILURE;
    }

    QApplication application(argc, argv);
    tunewright::SetUpApplication();

    QCommandLineParser options;
    DescribeOptions(options);
    options.process(application);
    const QStringList files = options.positionalArguments();

    Tmain main;
    // Ended by a signal, a running batch finishes the file in progress and stops there; the
    // program then ends with 128 + the signal's number. A second signal meanwhile ends it at
    // once, the file layer removing the temporary file being written.
    tunewright::InterruptWatch interrupts;
    QObject::connect(&interrupts, &tunewright::InterruptWatch::Interrupted, &main,
                     [&main](int signal) {
                         main.CancelBatchAndWait();
                         QCoreApplication::exit(128 + signal);
                     });
    main.show();
    if (!files.isEmpty()) {
        QMetaObject::invokeMethod(
            &main, [&main, files] { main.ConvertFiles(files); }, Qt::QueuedConnection);
    }
    return QApplication::exec();
}
