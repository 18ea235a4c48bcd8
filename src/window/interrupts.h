// SIGINT, SIGTERM and SIGHUP while the window runs: the file layer's thread that waits for them
// hands the first one to the GUI thread, so that a running batch can be cancelled and its file
// in progress finished before the program ends; the next one cleans up and ends it at once.
#pragma once

#include <QObject>

namespace tunewright {

class InterruptWatch final : public QObject {
    Q_OBJECT

public:
    // Takes the first signal from now on, until destroyed.
    explicit InterruptWatch(QObject* parent = nullptr);
    ~InterruptWatch() override;
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

signals:
    // On the GUI thread, for the first signal.
    void Interrupted(int signal);
};

}  // namespace tunewright
