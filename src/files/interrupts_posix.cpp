// Interrupts on POSIX: every thread keeps SIGINT, SIGTERM and SIGHUP blocked, and one thread takes
// them with sigwait, so that the clean-up runs as ordinary code, under the hold, on no thread
// that it interrupts.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/interrupt_cleanup.h"
#include "files/interrupts.h"

namespace tunewright {

namespace {

void WaitForInterrupts(sigset_t signals) {
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0 || cleanup::TakeFirst(signal)) {
            continue;
        }
        cleanup::RunAndKeepHold();
        cleanup::EndAs(signal);
    }
}

}  // namespace

void InstallInterruptCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, nullptr);
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
                continue;  // as under nohup, or a background job of a shell without job control
            }
            sigaddset(&signals, signal);
        }
        ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        try {
            std::thread(WaitForInterrupts, signals).detach();
        } catch (const std::system_error&) {
            // No thread to wait: the signals end the program at once, as by default.
            ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        }
    });
}

namespace cleanup {

void RemoveTemporary(NativeHandle folder, const std::string& name, const std::string&) noexcept {
    ::unlinkat(folder, name.c_str(), 0);
}

void SetModeBack(NativeHandle file, std::uint32_t saved) noexcept {
    ::fchmod(file, static_cast<mode_t>(saved));
}

Written WriteSome(NativeHandle handle, std::string_view text) noexcept {
    for (;;) {
        const ssize_t count = ::write(handle, text.data(), text.size());
        if (count >= 0) {
            return {static_cast<std::size_t>(count), 0, false};
        }
        if (errno != EINTR) {
            return {0, errno, errno == EPIPE};
        }
    }
}

void WriteWithoutWaiting(NativeHandle handle, std::string_view text) noexcept {
    // Set back afterwards: the open file may be a terminal that the shell shares.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 ||
        ((flags & O_NONBLOCK) == 0 && ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0)) {
        return;
    }
    while (!text.empty()) {
        const ssize_t count = ::write(handle, text.data(), text.size());
        if (count > 0) {
            text.remove_prefix(static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;  // EAGAIN: a stopped reader does not keep the program from ending
        }
    }
    ::fcntl(handle, F_SETFL, flags);
}

void EndAs(int signal) noexcept {
    if (signal == kBrokenPipe) {
        signal = SIGPIPE;
    }
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigaction(signal, &usual, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace cleanup

}  // namespace tunewright
