#include "cli/split_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"
#include "files/file_bytes.h"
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

// Writes `line` as a new file named after its title, numbered past every name already taken;
// answers the path written.
std::string WriteTune(const std::string& folder, std::span<const std::uint8_t> line,
                      std::unordered_map<std::string, unsigned>& nextAttempt) {
    const std::string stem = StemForTitle(line);
    unsigned& attempt = nextAttempt.try_emplace(stem, 1).first->second;
    for (; attempt <= kMaxAttempts; ++attempt) {
        std::string path = folder + NumberedFileName(stem, attempt);
        if (CreateNewFile(path, line)) {
            ++attempt;
            return path;
        }
    }
    throw IoError("cannot create", folder + NumberedFileName(stem, kMaxAttempts),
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
        const std::vector<std::uint8_t> bytes = ReadFileBytes(options.collection);
        const std::string folder = FolderPrefix(options);
        std::unordered_map<std::string, unsigned> nextAttempt;
        CollectionLines lines(bytes);
        std::span<const std::uint8_t> line;
        std::size_t number = 0;
        while (lines.Next(line, number)) {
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
            if (!PrintLine(WriteTune(folder, line, nextAttempt))) {
                break;
            }
        }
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
