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
#include "cli/progress.h"
#include "common/errors.h"
#include "common/text_escaping.h"
#include "files/file.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "common/win32_text.h"
#endif

namespace tunewright::cli {

namespace {

// The batch's log on standard output, its reasons and errors on standard error, and the progress
// line kept out of their way. The lines of a group of files go out in one write; until then they
// are kept for the interrupt clean-up, which writes them out if a signal ends the batch.
class TerminalLog final : public BatchLog {
public:
    TerminalLog(bool keepGoing, ProgressLine& progress) noexcept
        : keepGoing_(keepGoing), progress_(progress) {}

    TerminalLog(const TerminalLog&) = delete;
    TerminalLog& operator=(const TerminalLog&) = delete;

    void Clear() override {}

    // Called in one step with putting the file in place: keeps, and writes out nothing, except
    // for a failed conversion, which puts nothing in place.
    void Add(const FileOutcome& outcome) override {
        ++(outcome.kind == OutcomeKind::kConversionFailed ? counts_.failed : counts_.done);
        FormatLogLine(outcome, line_);
        // The outcome texts hold no control characters: escaping the line escapes the name.
        KeepLine(kept_, line_);
        for (const std::string& warning : outcome.warnings) {
            // After its line, when the lines before it go out.
            reasons_.push_back({kept_.Size(), Escape(outcome.source, EscapePolicy::kTerminalLine) +
                                                  ": " + warning});
        }
        if (outcome.kind == OutcomeKind::kConversionFailed) {
            anyFailed_ = true;
            reasons_.push_back({kept_.Size(), Escape(outcome.source, EscapePolicy::kTerminalLine) +
                                                  ": " + Describe(outcome.failure)});
            WriteOut();
        }
    }

    // Every file reported so far is in place: its line goes out now.
    void GroupDone() override { WriteOut(); }

    bool GoOnAfter(std::string_view path, const Error& error) override {
        static_cast<void>(path);
        if (!keepGoing_) {
            return false;
        }
        anySkipped_ = true;
        ++counts_.skipped;
        WriteOut();
        progress_.Hide();
        ReportError(error.what());
        return true;
    }

    [[nodiscard]] bool AnyFailed() const noexcept { return anyFailed_; }
    [[nodiscard]] bool AnySkipped() const noexcept { return anySkipped_; }
    [[nodiscard]] const BatchCounts& Counts() const noexcept { return counts_; }

    // Writes out what is still held; answers the first error that standard output gave, or 0.
    int FinishOutput() {
        WriteOut();
        return outputError_;
    }

private:
    // A reason for standard error, shown once the first `after` bytes kept have gone out, so that
    // a terminal shows it after its file's line.
    struct Reason {
        std::size_t after;
        std::string text;
    };

    void WriteOut() {
        std::size_t written = 0;
        for (const Reason& reason : reasons_) {
            WriteKept(reason.after - written);
            written = reason.after;
            progress_.Hide();
            std::fprintf(stderr, "%s\n", reason.text.c_str());
        }
        reasons_.clear();
        WriteKept(kept_.Size());
    }

    void WriteKept(std::size_t count) {
        if (count == 0) {
            return;
        }
        if (progress_.SharesTerminalWithOutput()) {
            progress_.Hide();
        }
        if (const int error = kept_.WriteOut(count); error != 0 && outputError_ == 0) {
            outputError_ = error;
        }
    }

    std::string line_;
    KeptOutput kept_{StandardHandle(false)};
    std::vector<Reason> reasons_;
    bool keepGoing_;
    ProgressLine& progress_;
    int outputError_ = 0;
    BatchCounts counts_;
    bool anyFailed_ = false;
    bool anySkipped_ = false;
};

// The batch's paths, counted as they are handed out for the progress line: when the next path
// is asked for, the one before it is done.
class CountedPaths final : public PathList {
public:
    CountedPaths(PathList& paths, ProgressLine& progress) noexcept
        : paths_(paths), progress_(progress) {}

    [[nodiscard]] bool MayWait() const override { return paths_.MayWait(); }

    bool Next(std::string& path) override {
        progress_.Update(handedOut_);
        if (!paths_.Next(path)) {
            return false;
        }
        ++handedOut_;
        return true;
    }

private:
    PathList& paths_;
    ProgressLine& progress_;
    std::size_t handedOut_ = 0;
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

// The options of one batch command, filled in by the command line parser.
struct BatchOptions {
    std::string firstId = "100";
    std::vector<std::string> files;
    std::string filesFrom;
    bool nulSeparated = false;
    bool keepGoing = false;
    std::string outputFolder;
    bool noProgress = false;
    bool quiet = false;
    MidiOptionsText midi;
};

// Takes the files given after -- with the others and checks what the command line asks for
// before anything runs; a mistake raises UsageError.
void TakeUsage(BatchOptions& options, std::vector<std::string> afterSeparator) {
    options.files.insert(options.files.end(), std::make_move_iterator(afterSeparator.begin()),
                         std::make_move_iterator(afterSeparator.end()));
    if (options.files.empty() && options.filesFrom.empty()) {
        // "--first-id song.txt": the file was taken for the number that was forgotten.
        try {
            static_cast<void>(ParseFirstId(options.firstId));
        } catch (const InvalidIntegerError&) {
            throw UsageError("--first-id needs a number before the files ('" + options.firstId +
                             "' is not one)");
        }
        throw UsageError("no files given; name them or use --files-from");
    }
    if (options.nulSeparated && options.filesFrom.empty()) {
        throw UsageError("--null needs --files-from");
    }
    try {
        static_cast<void>(ParseFirstId(options.firstId));
    } catch (const InvalidIntegerError& error) {
        throw UsageError(error.Explained());
    }
}

// Opens the --files-from list, if any, into `list`. Nothing has run yet: a list that cannot be
// opened is a mistake in the command line, reported here, and the answer is false.
bool OpenListOf(const BatchOptions& options, ListStream& list) {
    if (options.filesFrom.empty()) {
        return true;
    }
    try {
        list = OpenList(options.filesFrom);
    } catch (const IoError& error) {
        ReportError(error.what());
        return false;
    }
    return true;
}

// The paths of a batch, the arguments first and then the list's, counted on the progress line.
class BatchPaths {
public:
    BatchPaths(const BatchOptions& options, ListStream list)
        : options_(options),
          list_(std::move(list)),
          arguments_(options.files),
          chained_(arguments_, OpenListed()),
          progress_(!options.noProgress, [this] { return CountAll(); }),
          counted_(chained_, progress_) {}

    BatchPaths(const BatchPaths&) = delete;
    BatchPaths& operator=(const BatchPaths&) = delete;

    [[nodiscard]] PathList& Paths() noexcept { return counted_; }
    [[nodiscard]] ProgressLine& Progress() noexcept { return progress_; }

private:
    // The list's reader, when there is a list; `listed_` is made here, before the chain that
    // reads from it.
    ListedPaths* OpenListed() {
        if (!list_) {
            return nullptr;
        }
        listed_.emplace(list_.get(),
                        options_.filesFrom == "-" ? "standard input" : options_.filesFrom,
                        options_.nulSeparated ? ListSeparator::kNul : ListSeparator::kLineEnd);
        return &*listed_;
    }

    // The paths of the whole batch, when the list can tell how many it holds.
    [[nodiscard]] std::optional<std::size_t> CountAll() const {
        if (!listed_) {
            return options_.files.size();
        }
        const std::optional<std::size_t> inList = listed_->CountAll();
        return inList ? std::optional(options_.files.size() + *inList) : std::nullopt;
    }

    const BatchOptions& options_;
    ListStream list_;
    PathSpan arguments_;
    std::optional<ListedPaths> listed_;
    ChainedPathList chained_;
    ProgressLine progress_;
    CountedPaths counted_;
};

// Runs the command over `paths`, logging to `log`; a fault that stops the batch is reported on
// standard error, and the answer is then false.
bool RunCommand(BatchCommand command, const BatchOptions& options, BatchPaths& paths,
                TerminalLog& log) {
    std::int32_t currentId = 0;
    try {
        if (command == BatchCommand::kConvert) {
            RunConvertBatch(paths.Paths(), options.firstId, log, currentId, options.outputFolder,
                            ToMidiOptions(options.midi));
        } else {
            RunStampBatch(paths.Paths(), options.firstId, log, currentId);
        }
    } catch (const std::exception& error) {
        paths.Progress().Hide();
        ReportError(error.what());
        return false;
    }
    return true;
}

// The exit status of a batch, once the log's last lines are out.
int ExitStatus(TerminalLog& log, bool ranThrough) {
    if (const int error = log.FinishOutput(); error != 0) {
        return ReportOutputError("standard output", error);
    }
    if (!ranThrough || log.AnySkipped()) {
        return kStoppedByFault;
    }
    return log.AnyFailed() ? kSomeFailed : kAllDone;
}

int RunBatch(BatchCommand command, BatchOptions& options, std::vector<std::string> afterSeparator) {
    TakeUsage(options, std::move(afterSeparator));
    ListStream list;
    if (!OpenListOf(options, list)) {
        return kUsageError;
    }
    BatchPaths paths(options, std::move(list));
    TerminalLog log(options.keepGoing, paths.Progress());
    const bool ranThrough = RunCommand(command, options, paths, log);
    paths.Progress().Hide();
    const int status = ExitStatus(log, ranThrough);
    ShowCounts(!options.quiet, command == BatchCommand::kConvert ? "converted" : "stamped",
               log.Counts());
    return status;
}

CommandRunner SetUpBatch(CLI::App& app, BatchCommand command) {
    auto options = std::make_shared<BatchOptions>();
    AddValueOption(app, "--first-id", options->firstId,
                   "Identifier of the first file (default 100)", "N");
    AddValueOption(app, "--files-from", options->filesFrom,
                   "Also process the files listed in LIST, one path a line, after those given as "
                   "arguments; - reads the list from standard input",
                   "LIST");
    app.add_flag("-0,--null", options->nulSeparated,
                 "The --files-from list separates its paths with NUL bytes, as find -print0 "
                 "writes them, instead of line ends");
    app.add_flag("-k,--keep-going", options->keepGoing,
                 "After a file that cannot be opened, read or written, report it and go on with "
                 "the next one; the exit status is then 3");
    app.add_flag("--no-progress", options->noProgress,
                 "Show no progress line on a terminal (shown on standard error during a batch "
                 "that runs longer than a second)");
    app.add_flag("-q,--quiet", options->quiet, kQuietHelp);
    if (command == BatchCommand::kConvert) {
        AddValueOption(app, "--output-dir", options->outputFolder,
                       "Write the RE files into DIR instead of beside their sources", "DIR");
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
