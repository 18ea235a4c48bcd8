// Folders, the part that is the same on every system.
#include <algorithm>
#include <memory>
#include <string>

#include "common/errors.h"
#include "common/paths.h"
#include "files/folder.h"

namespace tunewright {

// Hands out open folders as shared pointers, either opened afresh or through a cache. A cache
// lookup tries the folders made, then those kept, and only then opens the path, checking the
// result against the identity recorded when that path was first opened. Paths are compared as
// text, so two spellings of one folder are separate entries.
std::shared_ptr<const Folder> Folder::OfFile(std::string_view path, std::string_view action) {
    return std::make_shared<const Folder>(FolderOf(path), action, path);
}

std::string NameInFolder(std::string_view path) {
    const std::string_view name = path.substr(FileNameStart(path));
    return name.empty() ? std::string(".") : std::string(name);
}

std::shared_ptr<const Folder> FolderCache::FolderOfFile(std::string_view path,
                                                        std::string_view action) {
    return FolderAt(FolderOf(path), action, path);
}

std::shared_ptr<const Folder> FolderCache::FolderAt(std::string_view folderPath,
                                                    std::string_view action,
                                                    std::string_view subject) {
    const auto named = [folderPath](const auto& entry) { return entry.first == folderPath; };
    if (const auto made = std::find_if(made_.begin(), made_.end(), named); made != made_.end()) {
        return made->second;
    }
    // A batch's files mostly come folder by folder: the folder kept last is the likeliest.
    const auto kept = std::find_if(kept_.rbegin(), kept_.rend(), named);
    if (kept != kept_.rend()) {
        return kept->second;
    }
    auto folder = std::make_shared<const Folder>(folderPath, action, subject);
    // An entry already there is left as it is, so the comparison is with the first opening.
    // Dropping a folder from kept_ leaves its entry here.
    const auto [first, isNew] = opened_.try_emplace(std::string(folderPath), folder->Identity());
    if (!isNew && first->second != folder->Identity()) {
        throw IoError(action, subject, "its folder's name was given to another folder meanwhile");
    }
    // The front is the folder opened longest ago, even if it was just used, since a hit moves
    // nothing. Callers still holding it keep it open.
    if (kept_.size() >= mostKept_) {
        kept_.erase(kept_.begin());
    }
    kept_.emplace_back(std::string(folderPath), folder);
    return folder;
}

std::shared_ptr<const Folder> FolderCache::MakeFolderAt(std::string_view folderPath) {
    auto folder = Folder::Make(folderPath);
    made_.emplace_back(std::string(folderPath), folder);
    return folder;
}

}  // namespace tunewright
