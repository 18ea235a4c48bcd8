// Replacing files on POSIX: an unnamed file (O_TMPFILE) where the file system has them, named
// and renamed into place, flushed with one flush per file system.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "files/file_support.h"
#include "files/interrupt_cleanup.h"
#include "files/interrupts.h"
#include "files/posix_support.h"
#include "files/replacing.h"
#include "files/system_calls.h"

namespace tunewright {

namespace {

// Whether an unnamed file can be given a name: that goes through /proc, which a chroot or a
// container may lack. Decided once, before any file is written, so that no file is ever filled
// twice.
bool UnnamedFilesCanBeNamed() {
    static const bool canBeNamed = ::access("/proc/self/fd", X_OK) == 0;
    return canBeNamed;
}

// A new unnamed file in `folder`, or kNoHandle where the file system has none or it could not
// be named.
int OpenUnnamed(const Folder& folder, mode_t mode, const std::string& path) {
#ifdef O_TMPFILE
    if (!UnnamedFilesCanBeNamed()) {
        return kNoHandle;
    }
    const int handle = sys::OpenAt(folder.Handle(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (handle >= 0) {
        return handle;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throw IoError("cannot create", path, SystemReason(errno));
    }
#else
    static_cast<void>(folder);
    static_cast<void>(mode);
    static_cast<void>(path);
#endif
    return kNoHandle;
}

// The temporary file behind a streaming Replace, reporting its faults under the target's name.
class TemporaryWriter final : public ReplacementWriter {
public:
    TemporaryWriter(int handle, const std::string& path) noexcept : handle_(handle), path_(path) {}

    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        WriteAll(handle_, path_, bytes, static_cast<off_t>(offset));
    }

private:
    int handle_;
    const std::string& path_;
};

}  // namespace

// The permissions a new file is created with: the read and write bits of its source, and write
// for its owner, who is the one writing it: a file made from a read-only source is no more
// readable than it, and can still be made again. The umask takes its share on creation.
std::uint32_t NewFilePermissions(std::uint32_t sourcePermissions) {
    return static_cast<std::uint32_t>((sourcePermissions & 0666) | S_IWUSR);
}

void PreparedFile::Discard() noexcept {
    if (handle_ != kNoHandle) {
        sys::Close(std::exchange(handle_, kNoHandle));
    }
    if (!temporaryName_.empty()) {
        const InterruptCleanupHold hold;
        ::unlinkat(folder_->Handle(), temporaryName_.c_str(), 0);
        temporaryName_.clear();
        cleanup::ForgetTemporary(pendingSlot_);
    }
}

void PreparedFile::Flush() {
    if (sys::SyncData(handle_) != 0) {
        throw IoError("cannot write", path_, SystemReason(errno));
    }
}

namespace {

// Creates a new file under a fresh temporary name in `folder`, known to the interrupt clean-up in
// the same step.
int CreateNamedTemporary(const Folder& folder, mode_t mode, const std::string& path,
                         std::string& temporaryName, int& pendingSlot) {
    for (int attempt = 0;; ++attempt) {
        const InterruptCleanupHold hold;
        temporaryName = TemporaryName(path);
        pendingSlot = cleanup::NoteTemporary(folder.Handle(), temporaryName, path);
        const int handle = sys::OpenAt(folder.Handle(), temporaryName.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (handle >= 0) {
            return handle;
        }
        const int error = errno;
        cleanup::ForgetTemporary(pendingSlot);
        temporaryName.clear();
        if (error != EEXIST || attempt == 100) {
            throw IoError("cannot create", path, SystemReason(error));
        }
    }
}

// Gives the unnamed file `handle` a fresh temporary name in `folder`; the caller holds the
// interrupt clean-up off.
void NameUnnamedFile(int handle, const Folder& folder, const std::string& path,
                     std::string& temporaryName, int& pendingSlot) {
    for (int attempt = 0;; ++attempt) {
        temporaryName = TemporaryName(path);
        pendingSlot = cleanup::NoteTemporary(folder.Handle(), temporaryName, path);
        if (sys::LinkOpenFile(handle, folder.Handle(), temporaryName.c_str()) == 0) {
            return;
        }
        const int error = errno;
        cleanup::ForgetTemporary(pendingSlot);
        temporaryName.clear();
        if (error != EEXIST || attempt == 100) {
            throw IoError("cannot create", path, SystemReason(error));
        }
    }
}

}  // namespace

// The closing thread and what it shares with the batch.
struct ReplacedFiles::Closer {
    void CloseAll() {
        std::vector<int> closing;
        for (;;) {
            bool end = false;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return !waiting.empty() || ending; });
                closing.swap(waiting);
                end = ending;
            }
            for (const int handle : closing) {
                ::close(handle);
            }
            closing.clear();
            if (end) {
                return;
            }
        }
    }

    std::mutex mutex;
    std::condition_variable ready;
    std::vector<int> waiting;
    bool ending = false;
    std::thread thread;
};

ReplacedFiles::ReplacedFiles(std::size_t mostWaiting) noexcept : mostWaiting_(mostWaiting) {}

ReplacedFiles::~ReplacedFiles() {
    if (closer_) {
        {
            const std::lock_guard lock(closer_->mutex);
            closer_->ending = true;
        }
        closer_->ready.notify_one();
        closer_->thread.join();
    }
}

void ReplacedFiles::Release(int handle) noexcept {
    if (!closer_ && !failed_ && mostWaiting_ > 0) {
        try {
            auto closer = std::make_unique<Closer>();
            closer->thread = std::thread([raw = closer.get()] { raw->CloseAll(); });
            closer_ = std::move(closer);
        } catch (...) {
            failed_ = true;
        }
    }
    if (closer_) {
        const std::lock_guard lock(closer_->mutex);
        if (closer_->waiting.size() < mostWaiting_) {
            closer_->waiting.push_back(handle);
            if (closer_->waiting.size() == 1) {
                closer_->ready.notify_one();
            }
            return;
        }
    }
    ::close(handle);
}

void PreparedFile::Commit(ReplacedFiles* replacedFiles) {
    const Folder& folder = *folder_;
    // Named, in place and no longer the clean-up's to remove, in one step as an interrupt sees it.
    const InterruptCleanupHold hold;
    if (temporaryName_.empty()) {
        if (!nameTaken_) {
            // A free name takes the unnamed file at once: nothing is ever seen half written, and
            // no rename is needed. Taken meanwhile, the name is replaced like any other.
            if (sys::LinkOpenFile(handle_, folder.Handle(), name_.c_str()) == 0) {
                try {
                    CloseChecked(std::exchange(handle_, kNoHandle), path_);
                } catch (...) {
                    ::unlinkat(folder.Handle(), name_.c_str(), 0);
                    throw;
                }
                return;
            }
            if (errno != EEXIST) {
                throw IoError("cannot create", path_, SystemReason(errno));
            }
        }
        NameUnnamedFile(handle_, folder, path_, temporaryName_, pendingSlot_);
    }
    CloseChecked(std::exchange(handle_, kNoHandle), path_);
    // The file about to be replaced, held (O_PATH: never opened for reading or writing) so that
    // the rename does not free it; another file swapped in meanwhile is held just the same.
    // Released by `replacedFiles`, it is freed while the batch goes on.
    int replaced = kNoHandle;
#ifdef O_PATH
    if (replaces_ && replacedFiles != nullptr) {
        replaced = ::openat(folder.Handle(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
#endif
    if (sys::RenameAt(folder.Handle(), temporaryName_.c_str(), name_.c_str()) != 0) {
        const int error = errno;
        if (replaced != kNoHandle) {
            ::close(replaced);
        }
        throw IoError("cannot replace", path_, SystemReason(error));
    }
    temporaryName_.clear();
    cleanup::ForgetTemporary(pendingSlot_);
    if (replaced != kNoHandle) {
        replacedFiles->Release(replaced);
    }
}

void FlushTogether(std::span<PreparedFile* const> files) {
    // One flush for each file system rather than one per file. On ext4 and XFS each file's data
    // is written out (sync_file_range, which allocates its blocks in the running journal
    // transaction) and then one fdatasync commits that transaction, every earlier allocation
    // with it, and flushes the disk's cache once: only the group's own files are written. A file
    // system that logs each file on its own (btrfs) would leave the others' allocation unwritten,
    // so elsewhere syncfs writes out the whole file system instead, other programs' files too.
    struct Volume {
        std::uint64_t id;
        bool byFile;
        PreparedFile* last;
    };
    std::vector<Volume> volumes;
    // Every file's data on its way to the disk first, so that the waits below overlap; a failure
    // here is found again by them. The batch flushes on a thread of its own, which thus does
    // the writing instead of the thread that converts.
    for (PreparedFile* file : files) {
        if (file->ReplacesExisting() && file->In().JournalsInOrder()) {
            ::sync_file_range(file->Handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    // A failure names the first file to flush: nothing of the group goes into place.
    const PreparedFile* first = nullptr;
    for (PreparedFile* file : files) {
        if (!file->ReplacesExisting()) {
            continue;
        }
        if (first == nullptr) {
            first = file;
        }
        const Folder& folder = file->In();
        auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& known) {
            return known.id == folder.Volume();
        });
        if (volume == volumes.end()) {
            volumes.push_back({folder.Volume(), folder.JournalsInOrder(), file});
            volume = volumes.end() - 1;
        }
        volume->last = file;
        if (volume->byFile && sys::WriteOut(file->Handle()) != 0) {
            throw IoError("cannot write", first->Path(), SystemReason(errno));
        }
    }
    for (const Volume& volume : volumes) {
        const NativeHandle handle = volume.last->Handle();
        if ((volume.byFile ? sys::SyncData(handle) : sys::SyncFileSystem(handle)) != 0) {
            throw IoError("cannot write", first->Path(), SystemReason(errno));
        }
    }
}

void OutputFile::LookUp() {
    struct stat status {};
    if (sys::StatAt(folder_->Handle(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            throw IoError("cannot create", path_, SystemReason(errno));
        }
        return;
    }
    if (S_ISREG(status.st_mode)) {
        kind_ = Kind::kRegular;
        // A read-only file is one its owner may not write; root could rename over it anyway.
        readOnly_ = (status.st_mode & S_IWUSR) == 0;
        keptAttributes_ = status.st_mode & 0777;
        owner_ = status.st_uid;
        group_ = status.st_gid;
        identity_ = IdentityOf(status);
    } else if (S_ISLNK(status.st_mode)) {
        kind_ = Kind::kLink;
    } else {
        kind_ = Kind::kOther;
        otherKind_ = NotRegularReason(status.st_mode);
    }
}

std::vector<std::uint8_t> OutputFile::ExistingStart(std::size_t count) const {
    if (kind_ != Kind::kRegular) {
        return {};
    }
    // The file looked up, and nothing else: no link is followed, nothing but it is read.
    HandleGuard guard(
        sys::OpenAt(folder_->Handle(), name_.c_str(), O_RDONLY | kOpenFlags | O_NOFOLLOW));
    if (guard.Get() < 0) {
        throw IoError("cannot open", path_,
                      errno == ELOOP ? std::string(kSwapped) : std::string(SystemReason(errno)));
    }
    struct stat status {};
    if (sys::Fstat(guard.Get(), &status) != 0) {
        throw IoError("cannot open", path_, SystemReason(errno));
    }
    if (IdentityOf(status) != identity_) {
        throw IoError("cannot open", path_, kSwapped);
    }
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t read =
            sys::ReadAt(guard.Get(), bytes.data() + done, count - done, static_cast<off_t>(done));
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IoError("cannot read", path_, SystemReason(errno));
        }
        if (read == 0) {
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    bytes.resize(done);
    CloseChecked(guard.Release(), path_);
    return bytes;
}

PreparedFile OutputFile::Prepare(const std::function<void(ReplacementWriter&)>& write) const {
    if (kind_ == Kind::kOther) {
        throw IoError("cannot replace", path_, otherKind_);
    }
    if (readOnly_) {
        throw IoError("cannot replace", path_, SystemReason(EACCES));
    }
    // A replaced file's new contents stay private until they have its permissions; a new file
    // gets those of its source, less the umask.
    const bool replaces = kind_ == Kind::kRegular;
    const auto mode = static_cast<mode_t>(replaces ? 0600 : newPermissions_);
    // A link holding the name is replaced by the file, like an older file: through a rename.
    PreparedFile prepared(folder_, name_, path_, replaces, kind_ != Kind::kFree);
    prepared.handle_ = OpenUnnamed(*folder_, mode, path_);
    if (prepared.handle_ == kNoHandle) {
        prepared.handle_ = CreateNamedTemporary(*folder_, mode, path_, prepared.temporaryName_,
                                                prepared.pendingSlot_);
    }
    TemporaryWriter writer(prepared.handle_, path_);
    write(writer);
    if (replaces) {
        // The replaced file keeps its readers: its permissions, and for root its owner and
        // group, which the owner would otherwise lose to root (when they differ from what the
        // new file got).
        static const uid_t user = ::geteuid();
        if (user == 0 && (owner_ != 0 || group_ != folder_->NewFileGroup()) &&
            sys::ChangeOwner(prepared.handle_, static_cast<uid_t>(owner_),
                             static_cast<gid_t>(group_)) != 0) {
            throw IoError("cannot create", path_, SystemReason(errno));
        }
        if (sys::ChangeMode(prepared.handle_, static_cast<mode_t>(keptAttributes_)) != 0) {
            throw IoError("cannot create", path_, SystemReason(errno));
        }
    }
    return prepared;
}

bool CreateNewFile(const Folder& folder, const std::string& path,
                   std::span<const std::uint8_t> bytes, std::uint32_t permissions) {
    const std::string nameText = NameInFolder(path);
    // O_NOFOLLOW: a dangling link of that name is "something that exists", not a way elsewhere.
    const int handle = sys::OpenAt(folder.Handle(), nameText.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   static_cast<mode_t>(NewFilePermissions(permissions)));
    if (handle < 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw IoError("cannot create", path, SystemReason(errno));
    }
    try {
        HandleGuard guard(handle);
        WriteAll(handle, path, bytes, 0);
        CloseChecked(guard.Release(), path);
    } catch (...) {
        ::unlinkat(folder.Handle(), nameText.c_str(), 0);
        throw;
    }
    return true;
}

}  // namespace tunewright
