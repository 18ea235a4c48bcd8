/*
 * Helps commands check their arguments and report what went wrong. Value options are registered so
 * that a missing or repeated value gets through CLI11's parser, and CheckValueOptions must run
 * after parsing to refuse it. Validators answer an empty string for a good value and otherwise the
 * end of a sentence. On the output side, TrackedOutput keeps a stream's first error until Finish
 * hands it over, and ReportOutputError turns such a number into a message and an exit status.
 */
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "common/text_escaping.h"
#include "files/file.h"

namespace tunewright::cli {

namespace {

// What a value option holds when it was given without its value: no argument can hold a NUL.
const std::string kNoValue(1, '\0');

}  // namespace

// CLI11 2.1.2 raises one exception type (ArgumentMismatch) both for an option without its value
// and for one given twice, and words them in its own English. So a value option takes zero or one
// value, keeps the last of several, and stands for a missing value with kNoValue; what was given
// is then checked here, from the parsed option.
CLI::Option* AddValueOption(CLI::App& command, const std::string& name, std::string& value,
                            const std::string& help, const std::string& valueName) {
    return command.add_option(name, value, help)
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->default_str(kNoValue)
        ->option_text(valueName);
}

void CheckValueOptions(const CLI::App& command) {
    // The default text kNoValue doubles as the mark of an option made by AddValueOption; flags and
    // positional arguments are passed over.
    const auto valueOptions = command.get_options([](const CLI::Option* option) {
        return option->nonpositional() && option->get_default_str() == kNoValue;
    });
    for (const CLI::Option* option : valueOptions) {
        // Values are looked at before the count, so "--first-id 5 --first-id" is told that it
        // needs a value, not that it was repeated.
        for (const std::string& result : option->results()) {
            if (result == kNoValue) {
                throw UsageError(option->get_name() + " needs a value");
            }
        }
        if (option->count() > 1) {
            throw UsageError(option->get_name() + " can be given only once");
        }
    }
}

const CLI::Validator& WholeNumber() {
    static const CLI::Validator wholeNumber(
        [](std::string& text) {
            long long value = 0;
            // from_chars reads a minus sign but no plus, so one leading plus is stepped over.
            const char* const start = text.data() + (text.starts_with('+') ? 1 : 0);
            const char* const end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(start, end, value);
            // Digits too many for a long long still count as a whole number, leaving NumberBetween
            // to refuse them with its range. "12a" fails because parsing stops before the end, and
            // an empty text because nothing was parsed.
            const bool digits = stop == end && stop != start &&
                                (error == std::errc() || error == std::errc::result_out_of_range);
            return digits ? std::string() : "must be a whole number, not '" + text + "'";
        },
        "N");
    return wholeNumber;
}

CLI::Validator NumberBetween(long long lowest, long long highest) {
    return CLI::Validator(
        [lowest, highest](std::string& text) {
            long long value = 0;
            const char* const start = text.data() + (text.starts_with('+') ? 1 : 0);
            const auto [stop, error] = std::from_chars(start, text.data() + text.size(), value);
            // An overflow leaves value at 0, which a range holding 0 would accept, so the error is
            // tested too. Trailing characters go unnoticed here: "12a" reads as 12 unless
            // WholeNumber has refused it first.
            const bool inRange = error == std::errc() && lowest <= value && value <= highest;
            return inRange ? std::string()
                           : "must be between " + std::to_string(lowest) + " and " +
                                 std::to_string(highest);
        },
        "N");
}

std::string WordChoice(const std::vector<std::string>& words) {
    std::string choice;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // For wav, flac, ogg the pieces are "wav", ", flac" and " or ogg". The first word is
        // tested before the last, so a single word gets no "or".
        choice += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    return choice;
}

CLI::Validator OneOf(std::vector<std::string> words) {
    // The lambda takes a copy because the validator outlives this call and WordChoice still reads
    // the words below.
    return CLI::Validator(
        [words](std::string& text) {
            const bool known = std::find(words.begin(), words.end(), text) != words.end();
            return known ? std::string() : "must be " + WordChoice(words) + ", not '" + text + "'";
        },
        WordChoice(words));
}

bool IsTerminal(std::FILE* stream) noexcept {
#ifdef _WIN32
    return ::_isatty(::_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

// Writing through this handle bypasses stdio's buffer: text still waiting in stdout would come out
// later unless it is flushed first.
NativeHandle StandardHandle(bool error) noexcept {
#ifdef _WIN32
    return ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
#else
    return error ? STDERR_FILENO : STDOUT_FILENO;
#endif
}

void KeepLine(KeptOutput& kept, std::string_view line) {
    std::string shown = Escape(line, EscapePolicy::kTerminalLine);
#ifdef _WIN32
    shown += '\r';  // as a text stream's mode writes a line's end
#endif
    shown += '\n';
    kept.Keep(shown);
}

void ReportError(std::string_view message) {
    std::fflush(stdout);
    const std::string shown = Escape(message, EscapePolicy::kTerminalLine);
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kProgramName.size()), kProgramName.data(),
                 static_cast<int>(shown.size()), shown.data());
}

bool TrackedOutput::Write(std::string_view text) {
    // True may only mean that the text was buffered; a full disk can first show in Flush or
    // Finish.
    if (error_ == 0 && std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
        NoteError();
    }
    return error_ == 0;
}

bool TrackedOutput::WriteLine(std::string_view line) {
    if (Write(line) && std::fputc('\n', stream_) == EOF) {
        NoteError();
    }
    return error_ == 0;
}

void TrackedOutput::Flush() {
    if (std::fflush(stream_) != 0) {
        NoteError();
    }
}

int TrackedOutput::Finish() {
    // ferror can report an old failure without setting errno, and a leftover EPIPE from another
    // call would end the program in NoteError.
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
        NoteError();
    }
    return error_;
}

// Reads errno, so it must follow the failed call directly.
void TrackedOutput::NoteError() {
    if (errno == EPIPE) {
        EndByBrokenPipe();  // the reader has gone, as with `| head`: nothing more to say
    }
    if (error_ == 0) {
        // Without a cause in errno, EIO stands in, since 0 would mean that nothing failed.
        error_ = errno != 0 ? errno : EIO;
    }
}

int ReportOutputError(std::string_view what, int error) {
    ReportError("cannot write " + std::string(what) + ": " + std::strerror(error));
    return kStoppedByFault;
}

}  // namespace tunewright::cli
