// tunewright: the window program. The application object runs the window until it is closed.
#include <QApplication>

#include "window/tmain.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Tmain main;
    main.show();
    return QApplication::exec();
}
