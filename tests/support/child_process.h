// Runs a program as a child process and collects what it did: exit code, standard output and
// error, peak memory, wall and CPU time, and whether it had to be killed for taking too long.
// The tests and the benchmarks (bench/) share it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tunewright::testing {

struct ChildOptions {
    std::string workingDirectory;  // empty: the test's own
    std::optional<uid_t> runAs;    // a user to switch to before running (needs root)
    // A child still running after this long is killed; zero waits however long it takes, and
    // sees the child's end at once (the benchmarks time it).
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    std::string standardOutput;            // a file to write standard output to; empty: captured
    std::string input;                     // what the child reads on standard input
    std::vector<std::string> environment;  // NAME=VALUE entries added to this process's own
    std::function<void(pid_t)> started;    // told the child's process id once it runs
};

struct ChildResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    int signal = 0;     // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
    long peakRssKib = 0;    // the child's peak resident set size
    double seconds = 0;     // wall time from the start to the end
    double cpuSeconds = 0;  // user and system time
};

// Runs argv[0] (a path) with the arguments argv[1...] and `options.input` on standard input.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace tunewright::testing
