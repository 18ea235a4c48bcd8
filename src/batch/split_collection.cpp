#include "batch/split_collection.h"

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "batch/tune_file.h"
#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"
#include "rttl/collection.h"

namespace tunewright {

namespace {

// How many numbered names one tune may try before the folder is taken to be hopeless.
constexpr unsigned kMaxAttempts = 100000;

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

}  // namespace

std::string SplitFolderPrefix(std::string_view collectionPath, std::string_view into) {
    if (into.empty()) {
        return std::string(collectionPath.substr(0, FileNameStart(collectionPath)));
    }
    return JoinPath(into, "");
}

std::string SuggestedSplitFolder(std::string_view collectionPath) {
    const std::string_view stem = NameWithoutExtension(collectionPath);
    const bool hasExtension = ExtensionStart(collectionPath) < collectionPath.size();
    return std::string(collectionPath.substr(0, FileNameStart(collectionPath))) +
           std::string(stem) + (hasExtension ? "" : "-tunes");
}

bool SplitCollection(const std::string& collectionPath, const std::string& into, SplitLog& log) {
    const std::string folder = SplitFolderPrefix(collectionPath, into);
    bool anySkipped = false;
    FolderCache folders;
    // The collection's folder is opened once, to read it and to write the tunes beside it.
    SourceFile collection(*folders.FolderOfFile(collectionPath, "cannot open"), collectionPath);
    if (!into.empty()) {
        folders.MakeFolderAt(folder);
    }
    const Destination destination{folders, folder, collection.Permissions()};
    RepeatedStems repeated;
    // Read a line at a time: memory stays flat for a collection of any size.
    CollectionLines lines(collection, kMaxCollectionLine);
    std::vector<std::uint8_t> line;
    std::size_t number = 0;
    for (CollectionLines::Line kind = lines.Next(line, number); kind != CollectionLines::Line::kEnd;
         kind = lines.Next(line, number)) {
        if (kind == CollectionLines::Line::kTooLong) {
            anySkipped = true;
            log.Skip(number, SplitLog::Skipped::kTooLong);
            continue;
        }
        if (IsBlankLine(line)) {
            continue;
        }
        if (!HasTitle(line)) {
            anySkipped = true;
            log.Skip(number, SplitLog::Skipped::kNoTitle);
            continue;
        }
        if (!log.Written(WriteTune(destination, line, repeated))) {
            break;
        }
    }
    collection.Close();
    return anySkipped;
}

std::size_t CollectionTunesOfFile(const std::string& collectionPath) {
    SourceFile collection(collectionPath);
    const std::size_t tunes = CountCollectionTunes(collection);
    collection.Close();
    return tunes;
}

}  // namespace tunewright
