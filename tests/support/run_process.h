// Runs a program as a shell would and collects what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace tunewright::testing {

struct ProcessResult {
    int exitCode = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in `workingDirectory` (the current one when empty), with
// `input` on its standard input.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory = {}, const std::string& input = {});

}  // namespace tunewright::testing
