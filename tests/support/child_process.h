// Runs a program as a child process and collects what it did: exit code, standard output and
// error, peak memory, and whether it had to be killed for taking too long.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tunewright::testing {

struct ChildOptions {
    std::string workingDirectory;  // empty: the test's own
    std::optional<uid_t> runAs;    // a user to switch to before running (needs root)
    std::chrono::seconds timeout{30};
    std::string standardOutput;  // a file to write standard output to; empty: captured
    std::string input;           // what the child reads on standard input
};

struct ChildResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    int signal = 0;     // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
    long peakRssKib = 0;  // the child's peak resident set size
};

// Runs argv[0] (a path) with the arguments argv[1...] and `options.input` on standard input. A
// child still running after the timeout is killed.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace tunewright::testing
