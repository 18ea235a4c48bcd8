// Replacing files, the part that is the same on every system.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "files/file_support.h"
#include "files/replacing.h"

namespace tunewright {

// Replace hands the caller's writing function to Prepare and commits the PreparedFile that comes
// back. Until then that object alone owns the handle, the temporary name and the pending slot; a
// move passes them on and empties the source, and destruction discards what is left.
PreparedFile::PreparedFile(std::shared_ptr<const Folder> folder, std::string name, std::string path,
                           bool replaces, bool nameTaken)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      path_(std::move(path)),
      replaces_(replaces),
      nameTaken_(nameTaken),
      handle_(NoNativeHandle()) {}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      replaces_(other.replaces_),
      nameTaken_(other.nameTaken_),
      handle_(std::exchange(other.handle_, NoNativeHandle())),
      temporaryName_(std::move(other.temporaryName_)),
      pendingSlot_(std::exchange(other.pendingSlot_, -1)) {
    // A moved-from string may keep its text, and the source's destructor still runs Discard, which
    // must not find a name that now belongs here.
    other.temporaryName_.clear();
}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
    // Assigning an object to itself must skip Discard, which would drop the very file being kept.
    if (this != &other) {
        // Runs while the fields still describe this object's own file; once overwritten, its
        // handle and temporary name would be lost.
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

// Members are initialised in the order the class declares them, so path_ must stay declared after
// folder_ and name_, which read path before it is moved from.
OutputFile::OutputFile(std::string path, std::uint32_t newFilePermissions)
    : folder_(Folder::OfFile(path, "cannot create")),
      name_(NameInFolder(path)),
      path_(std::move(path)),
      newPermissions_(NewFilePermissions(newFilePermissions)) {
    LookUp();
}

OutputFile::OutputFile(std::shared_ptr<const Folder> folder, std::string path,
                       std::uint32_t newFilePermissions)
    : folder_(std::move(folder)),
      name_(NameInFolder(path)),
      path_(std::move(path)),
      newPermissions_(NewFilePermissions(newFilePermissions)) {
    LookUp();
}

void OutputFile::Replace(std::span<const std::uint8_t> bytes) const {
    // The capture copies the span, not the bytes, which must outlive this call.
    Replace([bytes](ReplacementWriter& writer) { writer.WriteAt(0, bytes); });
}

void OutputFile::Replace(const std::function<void(ReplacementWriter&)>& write) const {
    PreparedFile prepared = Prepare(write);
    // A free name skips the flush. If Flush or Commit throws, the destructor of prepared runs
    // Discard.
    if (prepared.ReplacesExisting()) {
        prepared.Flush();
    }
    prepared.Commit();
}

}  // namespace tunewright
