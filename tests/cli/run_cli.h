// tunewright-cli run as a shell runs it, for every end-to-end test of the program.
#pragma once

#include <filesystem>
#include <string>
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

}  // namespace tunewright::testing
