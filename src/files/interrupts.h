// The clean-up after an interrupt, and what the rest of the program tells it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "files/folder.h"

namespace tunewright {

// Interrupts: SIGINT, SIGTERM and SIGHUP (on Windows the console's Ctrl+C, Ctrl+Break and close)
// end the program after one clean-up: the temporary files being written are removed, the
// permissions of a file being stamped are set back and the kept text (KeptOutput) is written out
// as far as it goes without waiting. Then the process ends as the signal would have ended it.
//
// Called first in main, before any thread starts: the signals are blocked in this thread, and so
// in every thread started after it, and one small thread waits for them and cleans up as ordinary
// code. SIGPIPE is ignored: a write whose reader has gone fails with EPIPE, and the program then
// ends through EndByBrokenPipe. A signal ignored when the program started stays ignored. Called
// again, it changes nothing.
void InstallInterruptCleanup();

// From now on the first interrupt calls `first` with the signal's number instead, on the thread
// that waits for the signals, and only the next one cleans up and ends the program: `first` must
// not wait (the window queues a call to its own thread). An empty function forgets it.
void OnFirstInterrupt(std::function<void(int)> first);

// Held around a step that the clean-up must see wholly before or wholly after: the file layer
// holds it around claiming a temporary name, a rename and a change of permissions, a batch around
// putting a file in place and keeping its log line, so that a batch ended by a signal shows
// exactly the files that it put in place. Nothing that may wait for long (a write to a pipe or a
// terminal) is done under it. The thread that holds it may take it again.
class InterruptCleanupHold {
public:
    InterruptCleanupHold() noexcept;
    ~InterruptCleanupHold();
    InterruptCleanupHold(const InterruptCleanupHold&) = delete;
    InterruptCleanupHold& operator=(const InterruptCleanupHold&) = delete;
};

// Text made but not yet written out that an interrupt must not lose, such as the log lines of
// files already in place; one at a time. Written out by WriteOut, or by the clean-up.
class KeptOutput {
public:
    explicit KeptOutput(NativeHandle handle) noexcept;
    // Forgets what is still kept.
    ~KeptOutput();
    KeptOutput(const KeptOutput&) = delete;
    KeptOutput& operator=(const KeptOutput&) = delete;

    void Keep(std::string_view text);
    [[nodiscard]] std::size_t Size() const;

    // Writes out the first `count` bytes kept, waiting as any write does, but not under the hold:
    // what the system took is forgotten in one step with taking it. A reader gone (EPIPE) ends
    // the program through EndByBrokenPipe. Answers 0, or the system's error (an errno value), and
    // then forgets those bytes: the output is failing.
    int WriteOut(std::size_t count);
};

// What leaves a terminal as it was before a line rewritten in place, such as the blanks over a
// progress line: the clean-up writes it first, without waiting, and then the kept text. One at a
// time; an empty text forgets it.
void KeepErasure(NativeHandle handle, std::string_view text);

// Ends the program as a broken pipe does (SIGPIPE's status, 141 in a shell), after the clean-up
// and with nothing printed: for a write to standard output whose reader has gone.
[[noreturn]] void EndByBrokenPipe();

}  // namespace tunewright
