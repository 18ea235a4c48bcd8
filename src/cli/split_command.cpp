/*
 * Registers the split command's options and runs it: the collection is split into files, the
 * written paths go to standard output and the skipped lines to standard error. The parser fills a
 * shared options object, which the runner returned by SetUpSplit checks before calling RunSplit.
 * There one PathPrinter serves both the log, which prints each path as it is reported, and
 * SplitInto, which finishes the output and picks the exit code. The folder must be checked before
 * splitting starts, so that an unprintable one is refused before any path is reported.
 */
#include "cli/split_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "batch/split_collection.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/help_format.h"
#include "cli/progress.h"
#include "common/errors.h"
#include "common/paths.h"
#include "common/text_escaping.h"
#include "formats/rttl_text.h"

namespace tunewright::cli {

namespace {

// The paths written, one an entry: raw on a pipe or in a file, where they are data for
// --files-from as find -print prints them; with control characters escaped on a terminal, as ls
// shows them; NUL-terminated with --null, for --files-from with --null.
class PathPrinter {
public:
    // NUL output is never treated as a terminal, so --null prints raw paths even on a screen.
    explicit PathPrinter(bool nulSeparated)
        : nulSeparated_(nulSeparated), terminal_(!nulSeparated && IsTerminal(stdout)) {}

    // Raises UsageError when a path in `folder` could not be read back one a line.
    void CheckFolder(const std::string& folder) const {
        // Only raw lines are at risk: NUL-separated paths may hold newlines, and a terminal gets
        // them escaped.
        if (!nulSeparated_ && !terminal_ && folder.find('\n') != std::string::npos) {
            throw UsageError("the paths written would hold a newline (" +
                             Escape(folder, EscapePolicy::kTerminalLine) +
                             "), which would split them in a list of lines; use --null (-0) "
                             "to print them NUL-separated");
        }
    }

    bool Print(const std::string& path) {
        if (nulSeparated_) {
            // The explicit length of 1 is needed: built from the literal alone, the view would end
            // at the NUL and be empty.
            return out_.Write(path) && out_.Write(std::string_view("\0", 1));
        }
        return out_.WriteLine(terminal_ ? Escape(path, EscapePolicy::kTerminalLine) : path);
    }

    void Flush() { out_.Flush(); }
    int Finish() { return out_.Finish(); }

private:
    bool nulSeparated_;
    bool terminal_;
    TrackedOutput out_{stdout};
};

}  // namespace

CommandRunner SetUpSplit(CLI::App& split) {
    // The options above bind to fields of this object, and parsing fills them after this function
    // has returned; the runner's copy of the pointer keeps them alive.
    auto options = std::make_shared<SplitOptions>();
    HelpFormatter::ShowAsRequired(
        split.add_option("collection", options->collection, "The collection, one tune a line")
            ->type_name("COLLECTION"));
    AddValueOption(split, "--into", options->into,
                   "Folder to write the tunes into (default: the collection's own folder)", "DIR");
    split.add_flag("-0,--null", options->nulSeparated,
                   "Print the paths written ending in NUL bytes instead of line ends, for "
                   "convert --null --files-from -");
    split.add_flag("-q,--quiet", options->quiet, kQuietHelp);
    return [options](std::vector<std::string> afterSeparator) {
        // A single argument after the separator can stand in for the collection, but only if none
        // was given before it; one on each side falls through to the error below.
        if (options->collection.empty() && afterSeparator.size() == 1) {
            options->collection = std::move(afterSeparator.front());
        } else if (!afterSeparator.empty()) {
            throw UsageError("split takes one collection");
        }
        if (options->collection.empty()) {
            throw UsageError("split needs a collection");
        }
        return RunSplit(*options);
    };
}

namespace {

// The paths go to standard output as they are written, the lines skipped to standard error;
// both are counted for the end.
class PrintedSplitLog final : public SplitLog {
public:
    PrintedSplitLog(PathPrinter& printer, const std::string& collection)
        : printer_(printer), collection_(Escape(collection, EscapePolicy::kTerminalLine)) {}

    bool Written(const std::string& path) override {
        // Counted before printing, so a path that fails to print still counts as done.
        ++counts_.done;
        return printer_.Print(path);
    }

    void Skip(std::size_t line, Skipped why) override {
        ++counts_.skipped;
        // Standard output is buffered apart from standard error; flushing first keeps the paths
        // already printed ahead of this message where both reach the same screen.
        printer_.Flush();
        std::fprintf(stderr, "%s: line %zu %s and is skipped\n", collection_.c_str(), line,
                     SkipReason(why).c_str());
    }

    [[nodiscard]] const BatchCounts& Counts() const noexcept { return counts_; }

private:
    PathPrinter& printer_;
    std::string collection_;
    BatchCounts counts_;
};

int SplitInto(const SplitOptions& options, PathPrinter& printer, SplitLog& log) {
    bool anySkipped = false;
    try {
        anySkipped = SplitCollection(options.collection, options.into, log);
    } catch (const std::bad_alloc&) {
        // The text of bad_alloc names no file, so the message is built here from the collection
        // and the system's out-of-memory reason. This handler must precede the one for
        // std::exception, its base class.
        ReportError(Escape(options.collection, EscapePolicy::kTerminalLine) + ": " +
                    std::strerror(ENOMEM));
        return kStoppedByFault;
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kStoppedByFault;
    }
    // A failed output outranks skipped lines: its code is returned even when anySkipped is true.
    if (const int error = printer.Finish(); error != 0) {
        return ReportOutputError("standard output", error);
    }
    return anySkipped ? kSomeFailed : kAllDone;
}

}  // namespace

int RunSplit(const SplitOptions& options) {
    PathPrinter printer(options.nulSeparated);
    printer.CheckFolder(SplitFolderPrefix(options.collection, options.into));
    PrintedSplitLog log(printer, options.collection);
    const int status = SplitInto(options, printer, log);
    // Reached after a fault too, since SplitInto turns exceptions into exit codes; the counts then
    // cover what was logged up to that point.
    ShowCounts(!options.quiet, "split", log.Counts());
    return status;
}

}  // namespace tunewright::cli
