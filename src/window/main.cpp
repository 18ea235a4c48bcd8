// tunewright: the window program. The application object runs the window until it is closed;
// RTTL files named on the command line (as a file manager's "Open with" does) are converted once
// the window is open, as if dropped on it.
#include <QApplication>
#include <QCommandLineParser>

#include "files/file.h"
#include "window/application.h"
#include "window/tmain.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tunewright::SetUpApplication();

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Converts RTTL ringtones into RE files and renumbers RE files."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("FILE"),
                                  QStringLiteral("RTTL files to convert once the window is open."),
                                  QStringLiteral("[FILE...]"));
    options.process(application);
    const QStringList files = options.positionalArguments();
    // Ended by a signal, a batch leaves no temporary file behind.
    tunewright::InstallInterruptCleanup();

    Tmain main;
    main.show();
    if (!files.isEmpty()) {
        QMetaObject::invokeMethod(
            &main, [&main, files] { main.ConvertFiles(files); }, Qt::QueuedConnection);
    }
    return QApplication::exec();
}
