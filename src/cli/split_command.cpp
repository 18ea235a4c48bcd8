#include "cli/split_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/help_format.h"
#include "cli/progress.h"
#include "common/errors.h"
#include "common/paths.h"
#include "common/text_escaping.h"
#include "files/file.h"
#include "formats/rttl_text.h"

namespace tunewright::cli {

namespace {

// How many numbered names one tune may try before the folder is taken to be hopeless.
constexpr unsigned kMaxAttempts = 100000;

std::string FolderPrefix(const SplitOptions& options) {
    if (options.into.empty()) {
        return options.collection.substr(0, FileNameStart(options.collection));
    }
    return JoinPath(options.into, "");
}

// The folder the tunes go into, opened once (--into's made when missing, once the collection
// is open) and reached through that open folder from then on; a new file gets the read and
// write bits of the collection.
struct Destination {
    FolderCache& folders;
    std::string prefix;
    std::uint32_t permissions;
};

// The stems whose first name was found taken, each with the next number to try, so that a title
// repeated a thousand times does not try a thousand names each time. Only such stems are kept,
// and at most kRememberedStems of them: then they are forgotten, and a stem forgotten starts
// again from its first name. The names are the same either way, since every name below the
// number kept is taken; forgetting costs tries, not names.
constexpr std::size_t kRememberedStems = 4096;
using RepeatedStems = std::unordered_map<std::string, unsigned>;

// Writes `line` as a new file named after its title, numbered past every name already taken;
// answers the path written.
std::string WriteTune(const Destination& destination, std::span<const std::uint8_t> line,
                      RepeatedStems& repeated) {
    const std::string stem = StemForTitle(line);
    const auto known = repeated.find(stem);
    for (unsigned attempt = known == repeated.end() ? 1 : known->second; attempt <= kMaxAttempts;
         ++attempt) {
        std::string path = destination.prefix + NumberedFileName(stem, attempt);
        const std::shared_ptr<const Folder> folder =
            destination.folders.FolderAt(destination.prefix, "cannot create", path);
        if (CreateNewFile(*folder, path, line, destination.permissions)) {
            if (known != repeated.end()) {
                known->second = attempt + 1;
            } else if (attempt > 1) {
                if (repeated.size() == kRememberedStems) {
                    repeated.clear();
                }
                repeated.emplace(stem, attempt + 1);
            }
            return path;
        }
    }
    throw IoError("cannot create", destination.prefix + NumberedFileName(stem, kMaxAttempts),
                  "every numbered name is taken");
}

// The paths written, one an entry: raw on a pipe or in a file, where they are data for
// --files-from as find -print prints them; with control characters escaped on a terminal, as ls
// shows them; NUL-terminated with --null, for --files-from with --null.
class PathPrinter {
public:
    explicit PathPrinter(bool nulSeparated)
        : nulSeparated_(nulSeparated), terminal_(!nulSeparated && IsTerminal(stdout)) {}

    // Raises UsageError when a path in `folder` could not be read back one a line.
    void CheckFolder(const std::string& folder) const {
        if (!nulSeparated_ && !terminal_ && folder.find('\n') != std::string::npos) {
            throw UsageError("the paths written would hold a newline (" +
                             Escape(folder, EscapePolicy::kTerminalLine) +
                             "), which would split them in a list of lines; use --null (-0) "
                             "to print them NUL-separated");
        }
    }

    bool Print(const std::string& path) {
        if (nulSeparated_) {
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

// Splits the collection, counting the tunes written and the lines skipped in `counts`.
int SplitCounted(const SplitOptions& options, PathPrinter& printer, BatchCounts& counts) {
    const std::string folder = FolderPrefix(options);
    bool anySkipped = false;
    try {
        FolderCache folders;
        // The collection's folder is opened once, to read it and to write the tunes beside it.
        SourceFile collection(*folders.FolderOfFile(options.collection, "cannot open"),
                              options.collection);
        if (!options.into.empty()) {
            folders.MakeFolderAt(folder);
        }
        const Destination destination{folders, folder, collection.Permissions()};
        RepeatedStems repeated;
        // Read a line at a time: memory stays flat for a collection of any size.
        CollectionLines lines(collection, kMaxCollectionLine);
        std::vector<std::uint8_t> line;
        std::size_t number = 0;
        for (CollectionLines::Line kind = lines.Next(line, number);
             kind != CollectionLines::Line::kEnd; kind = lines.Next(line, number)) {
            if (kind == CollectionLines::Line::kTooLong) {
                anySkipped = true;
                ++counts.skipped;
                printer.Flush();
                std::fprintf(stderr, "%s: line %zu is longer than %zu bytes and is skipped\n",
                             Escape(options.collection, EscapePolicy::kTerminalLine).c_str(),
                             number, kMaxCollectionLine);
                continue;
            }
            if (IsBlankLine(line)) {
                continue;
            }
            if (!HasTitle(line)) {
                anySkipped = true;
                ++counts.skipped;
                printer.Flush();
                std::fprintf(stderr, "%s: line %zu has no ':' after a title and is skipped\n",
                             Escape(options.collection, EscapePolicy::kTerminalLine).c_str(),
                             number);
                continue;
            }
            const bool printed = printer.Print(WriteTune(destination, line, repeated));
            ++counts.done;
            if (!printed) {
                break;
            }
        }
        collection.Close();
    } catch (const std::bad_alloc&) {
        ReportError(Escape(options.collection, EscapePolicy::kTerminalLine) + ": " +
                    std::strerror(ENOMEM));
        return kStoppedByFault;
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kStoppedByFault;
    }
    if (const int error = printer.Finish(); error != 0) {
        return ReportOutputError("standard output", error);
    }
    return anySkipped ? kSomeFailed : kAllDone;
}

}  // namespace

int RunSplit(const SplitOptions& options) {
    PathPrinter printer(options.nulSeparated);
    printer.CheckFolder(FolderPrefix(options));
    BatchCounts counts;
    const int status = SplitCounted(options, printer, counts);
    ShowCounts(!options.quiet, "split", counts);
    return status;
}

}  // namespace tunewright::cli
