// tunewright: the window program. The application object runs the window until it is closed.
#include <QApplication>

#include "common/file.h"
#include "window/tmain.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Ended by a signal, a batch leaves no temporary file behind.
    tunewright::InstallInterruptCleanup();
    Tmain main;
    main.show();
    return QApplication::exec();
}
