#include "window/interrupts.h"

#include <QSocketNotifier>

#include "files/file.h"

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tunewright {

#ifdef Q_OS_UNIX
namespace {

// [0] is written by the handler, [1] read by the GUI thread.
int sockets[2] = {-1, -1};

extern "C" void WriteSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: when the GUI thread has not read the last ones yet, one more is not needed.
    [[maybe_unused]] const ssize_t written = ::send(sockets[0], &byte, 1, MSG_DONTWAIT);
    errno = savedErrno;
}

}  // namespace

InterruptWatch::InterruptWatch(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        // No pair, no watch: the file layer still cleans up after a signal.
        InstallInterruptCleanup();
        return;
    }
    notifier_ = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InterruptWatch::Read);
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t caught;
    sigemptyset(&caught);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;  // as under nohup
        }
        ::sigaction(signal, &action, nullptr);
        sigaddset(&caught, signal);
    }
    // Threads started before may keep them blocked; this one takes them.
    ::pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
}

InterruptWatch::~InterruptWatch() {
    if (notifier_ == nullptr) {
        return;
    }
    // From here on the file layer's clean-up takes the signals.
    InstallInterruptCleanup();
    ::close(sockets[0]);
    ::close(sockets[1]);
    sockets[0] = sockets[1] = -1;
}

void InterruptWatch::Read() {
    unsigned char byte = 0;
    if (::read(sockets[1], &byte, 1) == 1) {
        emit Interrupted(byte);
    }
}
#else
InterruptWatch::InterruptWatch(QObject* parent) : QObject(parent) {
    InstallInterruptCleanup();
}

InterruptWatch::~InterruptWatch() = default;

void InterruptWatch::Read() {}
#endif

}  // namespace tunewright
