// The parts of the file layer that are the same on every system.
#include <algorithm>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"

namespace tunewright {

PreparedFile::PreparedFile(std::shared_ptr<const Folder> folder, std::string name, std::string path,
                           bool replaces, bool nameTaken)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      path_(std::move(path)),
      replaces_(replaces),
      nameTaken_(nameTaken),
      handle_(NoNativeHandle()) {}

// Takes over the handle, temporary name and slot and leaves the other object without them, so that
// its destructor neither closes nor removes what now belongs here.
PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      replaces_(other.replaces_),
      nameTaken_(other.nameTaken_),
      handle_(std::exchange(other.handle_, NoNativeHandle())),
      temporaryName_(std::move(other.temporaryName_)),
      pendingSlot_(std::exchange(other.pendingSlot_, -1)) {
    // A moved-from string may still hold text, and Discard removes a file whenever this name is
    // not empty.
    other.temporaryName_.clear();
}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
    if (this != &other) {
        // Discard comes first, while folder_ and temporaryName_ still lead to this object's own
        // temporary file.
        Discard();
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
        replaces_ = other.replaces_;
        nameTaken_ = other.nameTaken_;
        handle_ = std::exchange(other.handle_, NoNativeHandle());
        temporaryName_ = std::move(other.temporaryName_);
        other.temporaryName_.clear();
        pendingSlot_ = std::exchange(other.pendingSlot_, -1);
    }
    return *this;
}

PreparedFile::~PreparedFile() {
    Discard();
}

// Takes ownership of `held`; handle_ stays empty until Open.
OutputStream::OutputStream(std::shared_ptr<const Folder> folder, std::string path,
                           FileIdentity identity, NativeHandle held) noexcept
    : folder_(std::move(folder)),
      path_(std::move(path)),
      identity_(identity),
      held_(held),
      handle_(NoNativeHandle()) {}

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
    // Folders are matched by the text of their path, so two spellings of one folder get separate
    // entries.
    const auto named = [folderPath](const auto& entry) { return entry.first == folderPath; };
    // Folders made by MakeFolderAt are looked up first and are not dropped when the cache is full.
    if (const auto made = std::find_if(made_.begin(), made_.end(), named); made != made_.end()) {
        return made->second;
    }
    const auto kept = std::find_if(kept_.begin(), kept_.end(), named);
    if (kept != kept_.end()) {
        return kept->second;
    }
    auto folder = std::make_shared<const Folder>(folderPath, action, subject);
    // opened_ keeps the identity from the first opening even after the folder itself leaves kept_.
    // try_emplace does not overwrite it, so a folder dropped and opened again must still be the
    // same one, or files of one run could end up in two places.
    const auto [first, isNew] = opened_.try_emplace(std::string(folderPath), folder->Identity());
    if (!isNew && first->second != folder->Identity()) {
        throw IoError(action, subject, "its folder's name was given to another folder meanwhile");
    }
    // The entry added first goes, however recently it was used: with a limit of 8, the ninth
    // folder pushes out the first. A caller still holding its shared_ptr keeps that folder open.
    if (kept_.size() >= FoldersKept()) {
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

void OutputFile::Replace(std::span<const std::uint8_t> bytes) const {
    // The lambda holds only a view of the bytes, which is enough because Prepare calls it before
    // returning.
    Replace([bytes](ReplacementWriter& writer) { writer.WriteAt(0, bytes); });
}

void OutputFile::Replace(const std::function<void(ReplacementWriter&)>& write) const {
    // Prepare fills a separate file, so a throw from it or from Flush leaves the old contents
    // under the name, and the destructor discards the new file.
    PreparedFile prepared = Prepare(write);
    // Old contents must not give way to data that may not have reached the disk; a new file has
    // none to lose, so it skips the wait.
    if (prepared.ReplacesExisting()) {
        prepared.Flush();
    }
    prepared.Commit();
}

}  // namespace tunewright
