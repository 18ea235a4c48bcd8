// What every command of tunewright-cli shares: the exit codes, the wording of errors, standard
// output with its errors kept, and how a command is registered. A new command lives in its own
// file and is listed in main.cpp.
#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_codes.h"
#include "files/interrupts.h"

namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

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

// Adds an option that takes one value, such as "--first-id N". Its mistakes ("--first-id needs
// a value", "--first-id can be given only once") are found by CheckValueOptions.
CLI::Option* AddValueOption(CLI::App& command, const std::string& name, std::string& value,
                            const std::string& help, const std::string& valueName);

// Raises UsageError for the first value option of `command` given without its value or more
// than once.
void CheckValueOptions(const CLI::App& command);

// The checks of an option's value, each saying what is wrong in plain words after the option's
// name ("--rate must be between 8000 and 96000"): main puts the two together.
//
// A whole number in decimal, before a range is checked: "abc" is not a number at all.
const CLI::Validator& WholeNumber();
// A whole number from `lowest` to `highest`, once WholeNumber has passed it.
CLI::Validator NumberBetween(long long lowest, long long highest);
// One of `words`, as written.
CLI::Validator OneOf(std::vector<std::string> words);
// "square or sine", "wav, flac or ogg".
std::string WordChoice(const std::vector<std::string>& words);

// True when `stream` is a terminal, where a person reads it, rather than a file or a pipe.
bool IsTerminal(std::FILE* stream) noexcept;

// The native handle of standard error, or else of standard output.
NativeHandle StandardHandle(bool error) noexcept;

// Keeps the log line `line` in `kept`, escaped, and ended as a text stream ends a line.
void KeepLine(KeptOutput& kept, std::string_view line);

// Writes "tunewright-cli: MESSAGE" on standard error, escaped, after the lines standard output
// holds so far.
void ReportError(std::string_view message);

// A stream that a command writes its results to, keeping the first error it gave: a full disk
// or a closed pipe must not pass for complete output.
class TrackedOutput {
public:
    explicit TrackedOutput(std::FILE* stream) noexcept : stream_(stream) {}

    // Answer false once the stream has failed; what follows is not written.
    bool Write(std::string_view text);
    bool WriteLine(std::string_view line);
    // Writes out the buffer, before standard error speaks: a terminal shows the two in order.
    void Flush();
    // Writes out the buffer; answers the first error the stream gave (an errno value), or 0.
    int Finish();
    [[nodiscard]] bool Failed() const noexcept { return error_ != 0; }

private:
    void NoteError();

    std::FILE* stream_;
    int error_ = 0;
};

// Reports "cannot write WHAT: REASON" for a stream's error, and answers kStoppedByFault.
int ReportOutputError(std::string_view what, int error);

}  // namespace tunewright::cli
