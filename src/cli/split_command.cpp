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
#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"
#include "rttl/collection.h"

namespace tunewright::cli {

namespace {

// How many numbered names one tune may try before the folder is taken to be hopeless.
constexpr unsigned kMaxAttempts = 100000;

std::string FolderPrefix(const SplitOptions& options) {
    if (options.into.empty()) {
        return options.collection.substr(0, FileNameStart(options.collection));
    }
    std::string folder = options.into;
    if (FileNameStart(folder) != folder.size()) {
        folder += '/';
    }
    return folder;
}

// The folder the tunes go into, opened once when the first tune is written and reached through
// that open folder from then on; a new file gets the read and write bits of the collection.
struct Destination {
    FolderCache& folders;
    std::string prefix;
    std::uint32_t permissions;
};

// Writes `line` as a new file named after its title, numbered past every name already taken;
// answers the path written.
std::string WriteTune(const Destination& destination, std::span<const std::uint8_t> line,
                      std::unordered_map<std::string, unsigned>& nextAttempt) {
    const std::string stem = StemForTitle(line);
    unsigned& attempt = nextAttempt.try_emplace(stem, 1).first->second;
    for (; attempt <= kMaxAttempts; ++attempt) {
        std::string path = destination.prefix + NumberedFileName(stem, attempt);
        const std::shared_ptr<const Folder> folder =
            destination.folders.FolderAt(destination.prefix, "cannot create", path);
        if (CreateNewFile(*folder, path, line, destination.permissions)) {
            ++attempt;
            return path;
        }
    }
    throw IoError("cannot create", destination.prefix + NumberedFileName(stem, kMaxAttempts),
                  "every numbered name is taken");
}

bool PrintLine(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fputc('\n', stdout) != EOF;
}

}  // namespace

CommandRunner SetUpSplit(CLI::App& split) {
    auto options = std::make_shared<SplitOptions>();
    split.add_option("collection", options->collection, "The collection, one tune a line")
        ->type_name("COLLECTION");
    split
        .add_option("--into", options->into,
                    "Folder to write the tunes into (default: the collection's own folder)")
        ->type_name("DIR");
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

int RunSplit(const SplitOptions& options) {
    bool anySkipped = false;
    try {
        FolderCache folders;
        // The collection's folder is opened once, to read it and to write the tunes beside it.
        SourceFile collection(*folders.FolderOfFile(options.collection, "cannot open"),
                              options.collection);
        const Destination destination{folders, FolderPrefix(options), collection.Permissions()};
        std::unordered_map<std::string, unsigned> nextAttempt;
        // Read a line at a time: memory stays flat for a collection of any size.
        CollectionLines lines(collection, kMaxCollectionLine);
        std::vector<std::uint8_t> line;
        std::size_t number = 0;
        for (CollectionLines::Line kind = lines.Next(line, number);
             kind != CollectionLines::Line::kEnd; kind = lines.Next(line, number)) {
            if (kind == CollectionLines::Line::kTooLong) {
                anySkipped = true;
                std::fflush(stdout);
                std::fprintf(stderr, "%s: line %zu is longer than %zu bytes and is skipped\n",
                             Escaped(options.collection).c_str(), number, kMaxCollectionLine);
                continue;
            }
            if (IsBlankLine(line)) {
                continue;
            }
            if (!HasTitle(line)) {
                anySkipped = true;
                std::fflush(stdout);
                std::fprintf(stderr, "%s: line %zu has no ':' after a title and is skipped\n",
                             Escaped(options.collection).c_str(), number);
                continue;
            }
            if (!PrintLine(WriteTune(destination, line, nextAttempt))) {
                break;
            }
        }
        collection.Close();
    } catch (const std::bad_alloc&) {
        ReportError(Escaped(options.collection) + ": " + std::strerror(ENOMEM));
        return kStoppedByFault;
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kStoppedByFault;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "tunewright-cli: cannot write standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return kStoppedByFault;
    }
    return anySkipped ? kSomeFailed : kAllDone;
}

}  // namespace tunewright::cli
