#include "window/interrupts.h"

#include <QMetaObject>

#include "files/file.h"

namespace tunewright {

InterruptWatch::InterruptWatch(QObject* parent) : QObject(parent) {
    OnFirstInterrupt([this](int signal) {
        // Queued: the waiting thread never waits for the GUI thread.
        QMetaObject::invokeMethod(
            this, [this, signal] { emit Interrupted(signal); }, Qt::QueuedConnection);
    });
}

InterruptWatch::~InterruptWatch() {
    OnFirstInterrupt({});
}

}  // namespace tunewright
