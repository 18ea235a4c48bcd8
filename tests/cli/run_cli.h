// tunewright-cli run as a shell runs it, for every end-to-end test of the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/test_files.h"

namespace tunewright::testing {

// Runs the program (the one under test unless `program` names a copy) with `arguments` in
// `folder`, or in options.workingDirectory when that is given.
inline ChildResult RunCli(const std::filesystem::path& folder, std::vector<std::string> arguments,
                          ChildOptions options = {}, const std::string& program = TUNEWRIGHT_CLI) {
    arguments.insert(arguments.begin(), program);
    if (options.workingDirectory.empty()) {
        options.workingDirectory = folder.string();
    }
    // Sanitized builds on a busy machine are slow; a hang still ends.
    options.timeout = std::chrono::seconds(60);
    return RunChild(arguments, options);
}

inline ChildResult RunCli(const TempDir& folder, std::vector<std::string> arguments,
                          ChildOptions options = {}, const std::string& program = TUNEWRIGHT_CLI) {
    return RunCli(folder.Path(), std::move(arguments), std::move(options), program);
}

// Runs the program once for each list of arguments in `folder`, a few runs at a time, and gives
// the results in the lists' order. Only for tables of runs that change nothing the others read
// (usage errors, refused options): each run still starts its own process.
inline std::vector<ChildResult> RunCliEach(const std::filesystem::path& folder,
                                           const std::vector<std::vector<std::string>>& runs) {
    std::vector<ChildResult> results(runs.size());
    std::vector<std::exception_ptr> failures(runs.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < runs.size();) {
            try {
                results[i] = RunCli(folder, runs[i]);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back(work);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return results;
}

}  // namespace tunewright::testing
