// Replacing files: new contents written to a temporary file that takes the file's place in one
// step, the flushes that make it durable first, and new files created only where none exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/folder.h"
#include "files/source_file.h"

namespace tunewright {

// The new contents of a file while they are being written: at any offset, for writers that go
// back to patch what they wrote first (an audio file's head holds its length). A failed write
// raises IoError naming the file that is being replaced.
class ReplacementWriter {
public:
    virtual void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

protected:
    ~ReplacementWriter() = default;
};

// The files that renames have just replaced, closed on a thread of its own. The last descriptor
// of a replaced file frees its blocks as it goes, and the file system makes the closer wait for
// that: ext4 truncates the file in its journal, and mounted with discard trims its blocks on the
// disk before the close returns. Held across their renames and closed here, the old files go
// while the batch converts the next ones. Destroyed, it waits until every file it took is
// closed. Windows frees a replaced file itself: there it is never given one.
class ReplacedFiles {
public:
    // At most `mostWaiting` files wait to be closed, each one open file more.
    explicit ReplacedFiles(std::size_t mostWaiting = kMostWaiting) noexcept;
    ~ReplacedFiles();

    static constexpr std::size_t kMostWaiting = 128;

    ReplacedFiles(const ReplacedFiles&) = delete;
    ReplacedFiles& operator=(const ReplacedFiles&) = delete;

    // Closes `handle`, soon; at once when no thread could be started or too many wait.
    void Release(NativeHandle handle) noexcept;

private:
    struct Closer;
    std::unique_ptr<Closer> closer_;
    std::size_t mostWaiting_;
    bool failed_ = false;  // no thread could be started: every file is closed at once
};

// New contents written completely into a temporary file, not yet in the place of the file they
// are for. Until Commit, the target is exactly as it was; dropped without Commit, the temporary
// file goes and nothing is left behind.
class PreparedFile {
public:
    PreparedFile(PreparedFile&& other) noexcept;
    // Discards what this held, then takes `other`'s.
    PreparedFile& operator=(PreparedFile&& other) noexcept;
    ~PreparedFile();

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

    // Whether the contents replace an existing file. They must then reach the disk (Flush, or a
    // flush of the whole file system that holds them) before Commit, so that a power cut leaves
    // the old file or the new one, never an empty one. A new file needs no flush: its source is
    // still there.
    [[nodiscard]] bool ReplacesExisting() const noexcept { return replaces_; }

    // Makes this file's contents durable on its own.
    void Flush();

    // Puts the contents in the target's place, in one step. A failure raises IoError and leaves
    // the target as it was, with no temporary file behind. With `replacedFiles`, the file
    // replaced is freed by it rather than by the rename.
    void Commit(ReplacedFiles* replacedFiles = nullptr);

    // The open temporary file, and the folder it goes into.
    [[nodiscard]] NativeHandle Handle() const noexcept { return handle_; }
    [[nodiscard]] const Folder& In() const noexcept { return *folder_; }

private:
    friend class OutputFile;
    PreparedFile(std::shared_ptr<const Folder> folder, std::string name, std::string path,
                 bool replaces, bool nameTaken);
    void Discard() noexcept;

    std::shared_ptr<const Folder> folder_;
    std::string name_;
    std::string path_;
    bool replaces_;
    bool nameTaken_;  // by the file replaced, or by a link that the new file replaces
    NativeHandle handle_;
    std::string temporaryName_;  // empty while the file has no name (POSIX O_TMPFILE)
    int pendingSlot_ = -1;       // the interrupt clean-up's record of the temporary name
};

// A file about to be given new contents, looked up once when the object is made: the same
// lookup tells whether the name is taken by a regular file, which may be replaced, whether it
// is a given source, and which permissions (attributes on Windows) and owner the new contents
// keep. A free name, or a symbolic link (replaced by the new file, never written through), is
// fine; a name that cannot be looked up raises IoError. Anything else that holds the name (a
// folder, a device, a FIFO, a socket) is never replaced: Replace raises IoError naming it.
class OutputFile {
public:
    // The file at `path`, through its folder opened for this file alone.
    explicit OutputFile(std::string path, std::uint32_t newFilePermissions = kNewFilePermissions);
    // The file at `path` through `folder`, the folder of `path` opened already. A new file gets
    // the read and write bits of `newFilePermissions`, those of its source, less the umask.
    OutputFile(std::shared_ptr<const Folder> folder, std::string path,
               std::uint32_t newFilePermissions = kNewFilePermissions);

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

    [[nodiscard]] bool IsSameFileAs(const SourceFile& source) const noexcept {
        return kind_ == Kind::kRegular && identity_ == source.Identity();
    }

    // Whether a regular file holds the name.
    [[nodiscard]] bool Exists() const noexcept { return kind_ == Kind::kRegular; }

    // Up to `count` first bytes of the regular file that holds the name, read through the file
    // opened once; none when the name is free.
    [[nodiscard]] std::vector<std::uint8_t> ExistingStart(std::size_t count) const;

    // Gives the file the contents `bytes`. They go to a temporary file in the same folder,
    // unnamed where the system allows, that takes the file's place only once completely
    // written, so on any failure the file is exactly as it was and no temporary file remains. An
    // existing file keeps its permission bits (on Windows its attributes) and, for root, its
    // owner and group, and its new contents reach the disk before they replace the old ones. An
    // existing file that is read-only is refused.
    void Replace(std::span<const std::uint8_t> bytes) const;

    // The same, for contents made while they are written: `write` gets the temporary file and
    // may raise any exception, which leaves the file exactly as it was.
    void Replace(const std::function<void(ReplacementWriter&)>& write) const;

    // The first half of Replace: the contents written, not yet flushed nor in place.
    [[nodiscard]] PreparedFile Prepare(const std::function<void(ReplacementWriter&)>& write) const;

private:
    enum class Kind { kFree, kRegular, kLink, kOther };
    void LookUp();

    std::shared_ptr<const Folder> folder_;
    std::string name_;
    std::string path_;
    Kind kind_ = Kind::kFree;
    std::string otherKind_;  // what holds the name when it is not a regular file ("a folder")
    bool readOnly_ = false;
    std::uint32_t newPermissions_;
    std::uint32_t keptAttributes_ = 0;  // POSIX: the permission bits; Windows: the attributes
    std::uint32_t owner_ = 0;
    std::uint32_t group_ = 0;
    FileIdentity identity_;
};

// Makes every prepared file that replaces an existing one durable with as few flushes as the
// system allows: on Linux one flush (syncfs) of each file system that holds them, on Windows one
// per file. A failure raises IoError naming the first of the files on that file system.
void FlushTogether(std::span<PreparedFile* const> files);

// Writes `bytes` as the new file `path` through `folder`, the folder of `path` opened already,
// created only if nothing of that name
// exists (O_EXCL, CREATE_NEW), with the read and write bits of `permissions` less the umask:
// answers false, having touched nothing, when something does. A failure after the file was
// created removes it again.
bool CreateNewFile(const Folder& folder, const std::string& path,
                   std::span<const std::uint8_t> bytes,
                   std::uint32_t permissions = kNewFilePermissions);

}  // namespace tunewright
