// SIGINT, SIGTERM and SIGHUP while the window runs: the handler only writes the signal's number
// into a socket pair, and the GUI thread reads it from there, so that a running batch can be
// cancelled and its file in progress finished before the program ends.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tunewright {

class InterruptWatch final : public QObject {
    Q_OBJECT

public:
    // Catches the three signals from now on; one that is ignored stays ignored. Where the system
    // has no such signals, the file layer's own clean-up takes them as before.
    explicit InterruptWatch(QObject* parent = nullptr);
    ~InterruptWatch() override;
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

signals:
    // On the GUI thread, once per signal caught.
    void Interrupted(int signal);

private:
    void Read();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tunewright
