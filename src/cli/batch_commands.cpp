// convert and stamp: the window's two commands over a batch of paths given as arguments and in a
// list; convert takes MIDI files too. Standard output carries exactly the window's log lines;
// reasons and errors go to standard error.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "cli/commands.h"
#include "cli/midi_options.h"
#include "cli/path_lists.h"
#include "common/errors.h"
#include "files/file.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "common/win32_text.h"
#endif

namespace tunewright::cli {

namespace {

class TerminalLog final : public BatchLog {
public:
    explicit TerminalLog(bool keepGoing) noexcept : keepGoing_(keepGoing) {}

    void Clear() override {}

    void Add(const FileOutcome& outcome) override {
        FormatLogLine(outcome, line_);
        // The outcome texts hold no control characters: escaping the line escapes the name.
        std::string_view line = line_;
        std::string escaped;
        if (HasControlCharacters(line)) {
            escaped = Escaped(line);
            line = escaped;
        }
        // Each line goes out as its file is done, so that a batch ended by a signal has told
        // which files it finished, even into a file or a pipe.
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
            std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
            NoteOutputError();
        }
        if (outcome.kind == OutcomeKind::kConversionFailed) {
            anyFailed_ = true;
            const std::string shown = Escaped(outcome.source) + ": " + Describe(outcome.failure);
            std::fprintf(stderr, "%s\n", shown.c_str());
        }
        for (const std::string& warning : outcome.warnings) {
            const std::string shown = Escaped(outcome.source) + ": " + warning;
            std::fprintf(stderr, "%s\n", shown.c_str());
        }
    }

    bool GoOnAfter(std::string_view path, const Error& error) override {
        static_cast<void>(path);
        if (!keepGoing_) {
            return false;
        }
        anySkipped_ = true;
        ReportError(error.what());
        return true;
    }

    [[nodiscard]] bool AnyFailed() const noexcept { return anyFailed_; }
    [[nodiscard]] bool AnySkipped() const noexcept { return anySkipped_; }

    // Writes out what is still buffered; answers the first error that standard output gave, or
    // 0.
    int FinishOutput() {
        if (const int error = FinishStandardOutput(); error != 0 && outputError_ == 0) {
            outputError_ = error;
        }
        return outputError_;
    }

private:
    void NoteOutputError() {
        if (outputError_ == 0) {
            outputError_ = errno != 0 ? errno : EIO;
        }
    }

    std::string line_;
    bool keepGoing_;
    bool anyFailed_ = false;
    bool anySkipped_ = false;
    int outputError_ = 0;
};

// Closes a list file, never standard input.
struct ListFileCloser {
    void operator()(std::FILE* stream) const noexcept {
        if (stream != stdin) {
            std::fclose(stream);
        }
    }
};

using ListStream = std::unique_ptr<std::FILE, ListFileCloser>;

// Opens a list of paths for reading, "-" being standard input; the name is UTF-8 on every
// system. Both are read as bytes: a NUL-separated list must reach the reader unchanged.
ListStream OpenList(const std::string& path) {
    if (path == "-") {
#ifdef _WIN32
        ::_setmode(::_fileno(stdin), _O_BINARY);
#endif
        return ListStream(stdin);
    }
#ifdef _WIN32
    std::wstring widePath;
    if (!WideFromUtf8(path, widePath)) {
        errno = EINVAL;
        return nullptr;
    }
    ListStream stream(::_wfopen(widePath.c_str(), L"rb"));
#else
    ListStream stream(std::fopen(path.c_str(), "re"));  // "e": not inherited by other programs
#endif
    if (!stream) {
        throw IoError("cannot open", path, std::strerror(errno));
    }
    return stream;
}

enum class BatchCommand { kConvert, kStamp };

// The options of one batch command, filled in by the command line parser.
struct BatchOptions {
    std::string firstId = "100";
    std::vector<std::string> files;
    std::string filesFrom;
    bool nulSeparated = false;
    bool keepGoing = false;
    std::string outputFolder;
    MidiOptions midi;
};

int RunBatch(BatchCommand command, BatchOptions& options, std::vector<std::string> afterSeparator) {
    options.files.insert(options.files.end(), std::make_move_iterator(afterSeparator.begin()),
                         std::make_move_iterator(afterSeparator.end()));
    if (options.files.empty() && options.filesFrom.empty()) {
        throw UsageError("no files given; name them or use --files-from");
    }
    if (options.nulSeparated && options.filesFrom.empty()) {
        throw UsageError("--null needs --files-from");
    }
    try {
        static_cast<void>(ParseFirstId(options.firstId));
    } catch (const InvalidIntegerError& error) {
        throw UsageError(error.what());
    }

    ListStream listStream;
    if (!options.filesFrom.empty()) {
        try {
            listStream = OpenList(options.filesFrom);
        } catch (const IoError& error) {
            // Nothing has run yet: a list that cannot be opened is a mistake in the command line.
            ReportError(error.what());
            return kUsageError;
        }
    }
    PathSpan arguments(options.files);
    std::optional<ListedPaths> listed;
    if (listStream) {
        listed.emplace(listStream.get(),
                       options.filesFrom == "-" ? "standard input" : options.filesFrom,
                       options.nulSeparated ? ListSeparator::kNul : ListSeparator::kLineEnd);
    }
    ChainedPathList batch(arguments, listed ? &*listed : nullptr);

    // Ended by a signal, the batch leaves no temporary file behind.
    InstallInterruptCleanup();
    TerminalLog log(options.keepGoing);
    std::int32_t currentId = 0;
    int exitCode = kAllDone;
    try {
        if (command == BatchCommand::kConvert) {
            RunConvertBatch(batch, options.firstId, log, currentId, options.outputFolder,
                            options.midi);
        } else {
            RunStampBatch(batch, options.firstId, log, currentId);
        }
    } catch (const std::exception& error) {
        ReportError(error.what());
        exitCode = kStoppedByFault;
    }
    if (const int error = log.FinishOutput(); error != 0) {
        ReportError(std::string("cannot write standard output: ") + std::strerror(error));
        return kStoppedByFault;
    }
    if (exitCode != kAllDone || log.AnySkipped()) {
        return kStoppedByFault;
    }
    return log.AnyFailed() ? kSomeFailed : kAllDone;
}

CommandRunner SetUpBatch(CLI::App& app, BatchCommand command) {
    auto options = std::make_shared<BatchOptions>();
    app.add_option("--first-id", options->firstId, "Identifier of the first file (default 100)")
        ->type_name("N");
    app.add_option("--files-from", options->filesFrom,
                   "Also process the files listed in LIST, one path a line, after those given as "
                   "arguments; - reads the list from standard input")
        ->type_name("LIST");
    app.add_flag("-0,--null", options->nulSeparated,
                 "The --files-from list separates its paths with NUL bytes, as find -print0 "
                 "writes them, instead of line ends");
    app.add_flag("-k,--keep-going", options->keepGoing,
                 "After a file that cannot be opened, read or written, report it and go on with "
                 "the next one; the exit status is then 3");
    if (command == BatchCommand::kConvert) {
        app.add_option("--output-dir", options->outputFolder,
                       "Write the RE files into DIR instead of beside their sources")
            ->type_name("DIR");
        AddMidiOptions(app, options->midi);
    }
    app.add_option("files", options->files,
                   "Files to process, in order; after --, names that begin with - too")
        ->type_name("FILE");
    return [command, options](std::vector<std::string> afterSeparator) {
        return RunBatch(command, *options, std::move(afterSeparator));
    };
}

}  // namespace

CommandRunner SetUpConvert(CLI::App& command) {
    return SetUpBatch(command, BatchCommand::kConvert);
}

CommandRunner SetUpStamp(CLI::App& command) {
    return SetUpBatch(command, BatchCommand::kStamp);
}

}  // namespace tunewright::cli
