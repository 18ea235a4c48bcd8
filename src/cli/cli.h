// What every command of tunewright-cli shares: the exit codes, the wording of errors and how a
// command is registered. A new command lives in its own file and is listed in main.cpp.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_codes.h"

namespace CLI {
class App;
}

namespace tunewright::cli {

inline constexpr std::string_view kProgramName = "tunewright-cli";

// A mistake in the command line, in plain words ("--first-id needs a value"). main reports it as
// "tunewright-cli: WHAT" followed by "Try 'tunewright-cli --help'." and exits with kUsageError.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs a command once its options are parsed. `afterSeparator` holds the arguments that followed
// "--": names, whatever they look like. Answers the exit code; UsageError ends in kUsageError,
// any other exception in kStoppedByFault.
using CommandRunner = std::function<int(std::vector<std::string> afterSeparator)>;

struct Command {
    const char* name;
    const char* description;
    // Adds the command's options and arguments to its sub-application and answers its runner.
    CommandRunner (*setUp)(CLI::App& command);
};

// True when `text` holds a control character: a byte below 0x20, or 0x7F.
bool HasControlCharacters(std::string_view text) noexcept;

// `text` as one terminal line can show it: when it holds control characters, those and the
// backslash are written as C escapes (\n, \t, \x01, \\); otherwise it is unchanged. A file name
// with a newline must not split its log line in two.
std::string Escaped(std::string_view text);

// Writes "tunewright-cli: MESSAGE" on standard error, escaped, after the lines standard output
// holds so far.
void ReportError(std::string_view message);

// Writes out standard output's buffer; answers 0, or the first error it gave. A full disk or a
// closed pipe must not pass for complete output.
int FinishStandardOutput();

}  // namespace tunewright::cli
