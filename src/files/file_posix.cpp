#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"
#include "files/interrupt_cleanup.h"
#include "files/system_calls.h"

namespace tunewright {

namespace {

constexpr int kNoHandle = -1;
// No blocking open (a FIFO with no writer would otherwise wait forever), no terminal taken over,
// nothing inherited by other programs.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// A folder is opened only to reach the files in it: it needs no right to list it, and opening
// it has no effect of its own.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// How many links a chain may hold, as the system counts them.
constexpr int kMaxLinks = 40;

const char* SystemReason(int error) {
    return std::strerror(error);
}

constexpr std::string_view kSwapped = "the name was given to another file meanwhile";

void CloseChecked(int handle, const std::string& path) {
    // POSIX leaves the descriptor closed after EINTR on Linux; it must not be closed again.
    if (sys::Close(handle) != 0 && errno != EINTR) {
        throw IoError("cannot close", path, SystemReason(errno));
    }
}

// Closes the descriptor on the way out of an error; the error already on its way wins.
class HandleGuard {
public:
    explicit HandleGuard(int handle = kNoHandle) noexcept : handle_(handle) {}
    ~HandleGuard() { Reset(); }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;

    [[nodiscard]] int Get() const noexcept { return handle_; }

    int Release() noexcept { return std::exchange(handle_, kNoHandle); }

    void Reset(int handle = kNoHandle) noexcept {
        if (handle_ != kNoHandle) {
            sys::Close(handle_);
        }
        handle_ = handle;
    }

private:
    int handle_;
};

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// What a file of type `mode` is, as a message says it, or nullptr for a type without a name.
const char* KindOf(mode_t mode) {
    return S_ISREG(mode)    ? "a regular file"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISSOCK(mode) ? "a socket"
           : S_ISLNK(mode)  ? "a symbolic link"
                            : nullptr;
}

// Why something that is not a regular file is refused, saying what it is.
std::string NotRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) {
        return SystemReason(EISDIR);
    }
    const char* kind = KindOf(mode);
    return kind == nullptr ? std::string("Not a regular file")
                           : std::string("Not a regular file but ") + kind;
}

// Refuses to follow the symbolic link `link` of `folder`, and every link it leads through,
// unless each belongs to the user running the program, to root, or to `targetOwner`, the owner
// of the file at the end: a link that another user planted must not turn a command onto a file
// of this user's. Stricter than the kernel's protected_symlinks, which follows any link outside
// sticky world-writable folders. Answers the identity of the file at the end of the chain, as
// the look-up that found no further link there saw it.
FileIdentity RequireLinksMayBeFollowed(const Folder& folder, std::string link, uid_t linkOwner,
                                       uid_t targetOwner, std::string_view action,
                                       const std::string& path) {
    const uid_t user = ::geteuid();
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        if (linkOwner != user && linkOwner != 0 && linkOwner != targetOwner) {
            throw IoError(action, path,
                          "not following a symbolic link of user " + std::to_string(linkOwner) +
                              " to a file of user " + std::to_string(targetOwner) +
                              ": a link is followed only when it belongs to the file's owner, "
                              "to root or to the user running the program");
        }
        char text[PATH_MAX];
        const ssize_t length = ::readlinkat(folder.Handle(), link.c_str(), text, sizeof text);
        if (length < 0) {
            throw IoError(action, path, SystemReason(errno));
        }
        std::string next(text, static_cast<std::size_t>(length));
        if (next.empty() || next.front() != '/') {
            next.insert(0, FolderOf(link));
        }
        struct stat status {};
        if (sys::StatAt(folder.Handle(), next.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISLNK(status.st_mode)) {
                return IdentityOf(status);
            }
        } else {
            // A name that does not read as a path here (a process's link to a pipe, in /proc)
            // ends the chain: the system alone follows it.
            if (sys::StatAt(folder.Handle(), link.c_str(), &status, 0) != 0) {
                throw IoError(action, path, SystemReason(errno));
            }
            return IdentityOf(status);
        }
        linkOwner = status.st_uid;
        link = std::move(next);
    }
    throw IoError(action, path, SystemReason(ELOOP));
}

// Whether an open file can be opened again through the system's own link to it
// (/proc/self/fd/N), which a chroot or a container may lack.
bool OpenFilesCanBeReopened() {
    static const bool canBeReopened = ::access("/proc/self/fd", X_OK) == 0;
    return canBeReopened;
}

constexpr std::string_view kNoReopening =
    "a symbolic link is followed only where /proc lets the file it leads to be opened once it "
    "has been checked";

// Opens, with `flags`, the file that the descriptor `held` holds: that very file, whatever its
// names lead to by now.
int Reopen(int held, int flags) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", held);
    return sys::Open(self, flags);
}

// Follows the symbolic link `name` of `folder` to the file it leads to, held with O_PATH: that
// opens nothing for reading or writing, so no device's driver acts and no FIFO waits. Answers
// the descriptor, with the file's status in `status`, once the link rule lets it through and
// the file it judged is the one held; kNoHandle, with errno, for a link to nothing (ENOENT) or a
// loop (ELOOP).
int FollowLink(const Folder& folder, const std::string& name, std::string_view action,
               const std::string& path, struct stat& status) {
    struct stat link {};
    if (sys::StatAt(folder.Handle(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        throw IoError(action, path, SystemReason(errno));
    }
    if (!S_ISLNK(link.st_mode)) {
        throw IoError(action, path, kSwapped);
    }
    const int handle = sys::OpenAt(folder.Handle(), name.c_str(), O_PATH | O_CLOEXEC);
    if (handle < 0) {
        return kNoHandle;
    }
    HandleGuard held(handle);
    if (sys::Fstat(handle, &status) != 0) {
        throw IoError(action, path, SystemReason(errno));
    }
    if (RequireLinksMayBeFollowed(folder, name, link.st_uid, status.st_uid, action, path) !=
        IdentityOf(status)) {
        throw IoError(action, path, kSwapped);
    }
    return held.Release();
}

// Opens the regular file that `name` in `folder` leads to for `access`, under the link rule,
// and answers the descriptor, with the file's status in `status`. A name that is not a link
// takes one open, which follows no link and never blocks, and its fstat, which refuses anything
// but a regular file: other users can make neither device nodes nor (with protected hard links)
// links to them, and a FIFO of theirs is refused unread. A link is followed to a file held with
// O_PATH, checked there, and only a regular file is then opened, through that very descriptor.
// With `readOnly`, a file that refuses `access` (EACCES) is opened for reading instead, and
// `*readOnly` says so.
int OpenRegularFile(const Folder& folder, const std::string& name, int access,
                    std::string_view action, const std::string& path, struct stat& status,
                    bool* readOnly = nullptr) {
    const auto open = [&](const auto& openFor) {
        int handle = openFor(access);
        if (readOnly != nullptr) {
            *readOnly = handle < 0 && errno == EACCES;
            if (*readOnly) {
                handle = openFor(O_RDONLY);
            }
        }
        return handle;
    };
    const int handle = open([&](int how) {
        return sys::OpenAt(folder.Handle(), name.c_str(), how | kOpenFlags | O_NOFOLLOW);
    });
    if (handle >= 0) {
        HandleGuard guard(handle);
        if (sys::Fstat(handle, &status) != 0) {
            throw IoError(action, path, SystemReason(errno));
        }
        if (!S_ISREG(status.st_mode)) {
            throw IoError(action, path, NotRegularReason(status.st_mode));
        }
        // O_NONBLOCK stays: reading and writing a regular file wait as usual whatever it says,
        // and the few files of the kernel's that heed it (/proc/kmsg, a trace pipe) answer
        // EAGAIN, which is reported, where they would otherwise wait without end.
        return guard.Release();
    }
    if (errno != ELOOP) {
        throw IoError(action, path, SystemReason(errno));
    }
    // O_NOFOLLOW answers ELOOP for a symbolic link.
    HandleGuard held(FollowLink(folder, name, action, path, status));
    if (held.Get() == kNoHandle) {
        throw IoError(action, path, SystemReason(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw IoError(action, path, NotRegularReason(status.st_mode));
    }
    if (!OpenFilesCanBeReopened()) {
        throw IoError(action, path, kNoReopening);
    }
    const FileIdentity judged = IdentityOf(status);
    HandleGuard guard(open([&](int how) { return Reopen(held.Get(), how | kOpenFlags); }));
    if (guard.Get() < 0) {
        throw IoError(action, path, SystemReason(errno));
    }
    if (sys::Fstat(guard.Get(), &status) != 0) {
        throw IoError(action, path, SystemReason(errno));
    }
    if (IdentityOf(status) != judged) {
        throw IoError(action, path, kSwapped);
    }
    return guard.Release();
}

void WriteAll(int handle, const std::string& path, std::span<const std::uint8_t> bytes,
              off_t offset) {
    while (!bytes.empty()) {
        const ssize_t written = sys::WriteAt(handle, bytes.data(), bytes.size(), offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IoError("cannot write", path, SystemReason(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += written;
    }
}

// 64 random bits as 16 hexadecimal digits: a name part that another user cannot plant ahead.
std::string RandomToken() {
    thread_local std::random_device device;
    const std::uint64_t bits = std::uint64_t{device()} << 32 | device();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// A hidden name for a file that is to replace another in the same folder. It is short whatever
// the target's name, and the folder is reached through its descriptor, so a temporary file fits
// wherever its target does.
std::string TemporaryName() {
    return ".tunewright-" + RandomToken() + ".tmp";
}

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

// The permissions a new file is created with: the read and write bits of its source, and write
// for its owner, who is the one writing it: a file made from a read-only source is no more
// readable than it, and can still be made again. The umask takes its share on creation.
mode_t NewFilePermissions(std::uint32_t sourcePermissions) {
    return static_cast<mode_t>((sourcePermissions & 0666) | S_IWUSR);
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

Folder::Folder(std::string_view path, std::string_view action, std::string_view subject)
    : prefix_(path), handle_(kNoHandle) {
    if (!prefix_.empty() && FileNameStart(prefix_) != prefix_.size()) {
        prefix_ += '/';
    }
    handle_ = sys::Open(prefix_.empty() ? "." : prefix_.c_str(), kFolderFlags);
    if (handle_ < 0) {
        throw IoError(action, subject, SystemReason(errno));
    }
    LearnFileSystem();
}

Folder::Folder(std::string_view path, int handle) : prefix_(path), handle_(handle) {
    if (!prefix_.empty() && FileNameStart(prefix_) != prefix_.size()) {
        prefix_ += '/';
    }
    LearnFileSystem();
}

void Folder::LearnFileSystem() {
    struct stat status {};
    struct statfs fileSystem {};
    if (::fstat(handle_, &status) == 0 && ::fstatfs(handle_, &fileSystem) == 0) {
        volume_ = static_cast<std::uint64_t>(status.st_dev);
        identity_ = IdentityOf(status);
        newFileGroup_ = static_cast<std::uint32_t>((status.st_mode & S_ISGID) != 0 ? status.st_gid
                                                                                   : ::getegid());
        constexpr long kExt4 = 0xEF53;
        constexpr long kXfs = 0x58465342;
        journalsInOrder_ = fileSystem.f_type == kExt4 || fileSystem.f_type == kXfs;
    }
}

std::shared_ptr<const Folder> Folder::Make(std::string_view path) {
    const std::vector<std::size_t> ends = NameEnds(path);
    const auto nameStart = [&](std::size_t index) {
        return FileNameStart(path.substr(0, ends[index]));
    };
    // The deepest folder on the way that exists, opened as the user's path leads to it.
    std::size_t existing = ends.size();
    int handle = kNoHandle;
    for (;;) {
        const std::string part = FirstNames(path, ends, existing);
        handle = sys::Open(part.c_str(), kFolderFlags);
        if (handle >= 0) {
            break;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || existing == 0) {
            throw IoError("cannot open folder", part, SystemReason(errno));
        }
        --existing;
    }
    HandleGuard folder(handle);
    // Each missing folder is made in the one above it, opened already, and opened through it
    // without following a link: a link planted there is never followed to somewhere else.
    for (std::size_t index = existing; index < ends.size(); ++index) {
        const std::string name(path.substr(nameStart(index), ends[index] - nameStart(index)));
        const std::string made(path.substr(0, ends[index]));
        // Made meanwhile by another program, it is as good as made here if it is a folder.
        if (sys::MakeFolderAt(folder.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
            throw IoError("cannot create folder", made, SystemReason(errno));
        }
        const int inside = sys::OpenAt(folder.Get(), name.c_str(), kFolderFlags | O_NOFOLLOW);
        if (inside < 0) {
            const int error = errno;
            struct stat status {};
            if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(status.st_mode)) {
                const char* kind = KindOf(status.st_mode);
                throw IoError("cannot create folder", made,
                              std::string("the name is taken by ") +
                                  (kind == nullptr ? "a file that is not a folder" : kind) +
                                  (S_ISLNK(status.st_mode)
                                       ? ", and no link is followed in the folders being made"
                                       : ""));
            }
            throw IoError("cannot create folder", made, SystemReason(error));
        }
        folder.Reset(inside);
    }
    std::shared_ptr<const Folder> made(new Folder(path, folder.Get()));
    folder.Release();
    return made;
}

std::size_t FolderCache::FoldersKept() {
    // A sixteenth of the limit, the rest left to the files being read and written; at least as
    // many as a small limit (64) ever let the batch keep.
    constexpr std::size_t kFewest = 8;
    constexpr std::size_t kMost = 1024;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return kFewest;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return kMost;
    }
    return std::clamp(static_cast<std::size_t>(limit.rlim_cur / 16), kFewest, kMost);
}

Folder::~Folder() {
    // Nothing was written through it: its close has nothing to report.
    ::close(handle_);
}

SourceFile::SourceFile(std::string path) : path_(std::move(path)), handle_(kNoHandle) {
    const std::shared_ptr<const Folder> folder = Folder::OfFile(path_, "cannot open");
    Open(*folder, NameInFolder(path_));
}

SourceFile::SourceFile(const Folder& folder, std::string path)
    : path_(std::move(path)), handle_(kNoHandle) {
    Open(folder, NameInFolder(path_));
}

void SourceFile::Open(const Folder& folder, const std::string& name) {
    struct stat status {};
    handle_ = OpenRegularFile(folder, name, O_RDONLY, "cannot open", path_, status);
    SetSize(static_cast<std::uint64_t>(status.st_size));
    identity_ = IdentityOf(status);
    permissions_ = status.st_mode & 0666;
}

SourceFile::~SourceFile() {
    if (handle_ != kNoHandle) {
        sys::Close(handle_);
    }
}

void SourceFile::Close() {
    CloseChecked(std::exchange(handle_, kNoHandle), path_);
}

void SourceFile::Refill() {
    const std::size_t size = TakeNextReadSize();
    ssize_t count = 0;
    do {
        count = sys::Read(handle_, buffer_.data(), size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        throw IoError("cannot read", path_, SystemReason(errno));
    }
    if (count == 0) {
        throw IoError("cannot read", path_, "read past end of file");
    }
    SetWindow(buffer_.data(), buffer_.data() + count);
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
        temporaryName = TemporaryName();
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
        temporaryName = TemporaryName();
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

std::size_t OpenFilesToSpare() noexcept {
    rlimit limit{};
    // Beyond this the files open need not be counted: however many they are, most of the limit
    // is left.
    constexpr rlim_t kCounted = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > kCounted) {
        return kPlentyOfFiles;
    }
    std::size_t open = 0;
    for (int handle = 0; handle < static_cast<int>(limit.rlim_cur); ++handle) {
        if (::fcntl(handle, F_GETFD) != -1) {
            ++open;
        }
    }
    return std::min<std::size_t>(limit.rlim_cur - open, kPlentyOfFiles);
}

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
        throw IoError("cannot open", path_, errno == ELOOP ? std::string(kSwapped)
                                                           : std::string(SystemReason(errno)));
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

NamedOutput NamedOutput::Find(std::shared_ptr<const Folder> folder, const std::string& path) {
    const std::string name = NameInFolder(path);
    NamedOutput output;
    // What holds the name, held with O_PATH: nothing is opened for writing before it is checked.
    HandleGuard held(sys::OpenAt(folder->Handle(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (held.Get() >= 0 && sys::Fstat(held.Get(), &status) != 0) {
        throw IoError("cannot write", path, SystemReason(errno));
    }
    const bool throughLink = held.Get() >= 0 && S_ISLNK(status.st_mode);
    if (throughLink) {
        const int target = FollowLink(*folder, name, "cannot write", path, status);
        const int error = errno;
        held.Reset(target);
        errno = error;
    }
    if (held.Get() < 0) {
        if (errno != ENOENT) {
            throw IoError("cannot write", path, SystemReason(errno));
        }
        // A free name, or a link to nothing, which the new file replaces.
        output.folder = std::move(folder);
        output.path = path;
        return output;
    }
    const mode_t mode = status.st_mode;
    if (S_ISREG(mode) && !throughLink) {
        output.folder = std::move(folder);
        output.path = path;
        return output;
    }
    if (S_ISCHR(mode) || S_ISFIFO(mode)) {
        if (throughLink && !OpenFilesCanBeReopened()) {
            throw IoError("cannot write", path, kNoReopening);
        }
            output.stream.reset(
            new OutputStream(std::move(folder), path, IdentityOf(status), held.Release()));
        return output;
    }
    if (!S_ISREG(mode)) {
        throw IoError("cannot write", path, NotRegularReason(mode));
    }
    // A link to a regular file: that file is replaced, in its own folder, which the system
    // names through the file held.
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", held.Get());
    char text[PATH_MAX];
    const ssize_t length = ::readlink(self, text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof text || text[0] != '/') {
        throw IoError("cannot write", path, "where the link leads cannot be told without /proc");
    }
    output.path.assign(text, static_cast<std::size_t>(length));
    output.folder = Folder::OfFile(output.path, "cannot write");
    struct stat there {};
    if (sys::StatAt(output.folder->Handle(), NameInFolder(output.path).c_str(), &there,
                    AT_SYMLINK_NOFOLLOW) != 0 ||
        IdentityOf(there) != IdentityOf(status)) {
        throw IoError("cannot write", path, kSwapped);
    }
    return output;
}

OutputStream::~OutputStream() {
    for (const int handle : {handle_, held_}) {
        if (handle != kNoHandle) {
            sys::Close(handle);
        }
    }
}

bool OutputStream::IsStandardOutput() const noexcept {
    struct stat standardOutput {};
    return ::fstat(STDOUT_FILENO, &standardOutput) == 0 && IdentityOf(standardOutput) == identity_;
}

void OutputStream::Open() {
    // Opened as a shell's redirection opens it: a FIFO waits for its reader. The file held since
    // it was looked up is the one opened; without /proc, only a name that is no link gets here,
    // and it is opened again without following one.
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    const std::string name = NameInFolder(path_);
    int handle = kNoHandle;
    do {
        handle = held_ != kNoHandle && OpenFilesCanBeReopened()
                     ? Reopen(held_, kFlags)
                     : sys::OpenAt(folder_->Handle(), name.c_str(), kFlags | O_NOFOLLOW);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        throw IoError("cannot write", path_, SystemReason(errno));
    }
    HandleGuard guard(handle);
    struct stat status {};
    if (sys::Fstat(handle, &status) != 0) {
        throw IoError("cannot write", path_, SystemReason(errno));
    }
    if (IdentityOf(status) != identity_) {
        throw IoError("cannot write", path_, kSwapped);
    }
    handle_ = guard.Release();
    if (held_ != kNoHandle) {
        sys::Close(std::exchange(held_, kNoHandle));
    }
}

void OutputStream::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(handle_, bytes.data(), sys::WriteLimit(bytes.size()));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EPIPE) {
                EndByBrokenPipe();  // the reader has gone, as with `| head`
            }
            throw IoError("cannot write", path_, SystemReason(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void OutputStream::Close() {
    CloseChecked(std::exchange(handle_, kNoHandle), path_);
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

FileInPlace::FileInPlace(std::string path)
    : path_(std::move(path)),
      folder_(Folder::OfFile(path_, "cannot open")),
      name_(NameInFolder(path_)),
      handle_(kNoHandle),
      writeHandle_(kNoHandle) {
    struct stat status {};
    // Refused for writing, most likely a read-only file: opened for reading, and made writable
    // only when it is written.
    bool readOnly = false;
    handle_ = OpenRegularFile(*folder_, name_, O_RDWR, "cannot open", path_, status, &readOnly);
    writable_ = !readOnly;
    size_ = static_cast<std::uint64_t>(status.st_size);
    savedAttributes_ = status.st_mode & 07777;
}

FileInPlace::~FileInPlace() {
    if (writeHandle_ != kNoHandle) {
        sys::Close(writeHandle_);
    }
    Restore();
    if (handle_ != kNoHandle) {
        sys::Close(handle_);
    }
}

void FileInPlace::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    while (!bytes.empty()) {
        const ssize_t count =
            sys::ReadAt(handle_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IoError("cannot read", path_, SystemReason(errno));
        }
        if (count == 0) {
            throw IoError("cannot read", path_, "read past end of file");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
        offset += static_cast<std::uint64_t>(count);
    }
}

void FileInPlace::MakeWritable() {
    if (writable_) {
        return;
    }
    if ((savedAttributes_ & S_IWUSR) != 0) {
        // Writable by its owner, but not by this user: no change of ours can help.
        throw IoError("cannot open", path_, SystemReason(EACCES));
    }
    const auto writableMode = static_cast<mode_t>(savedAttributes_ | S_IWUSR);
    {
        const InterruptCleanupHold hold;
        if (sys::ChangeMode(handle_, writableMode) != 0) {
            // Only the owner may change the permissions; to anyone else the file is simply
            // not writable.
            throw IoError("cannot open", path_, SystemReason(errno == EPERM ? EACCES : errno));
        }
        changed_ = true;
        cleanup::NoteChangedMode(handle_, savedAttributes_);
    }

    // Write access needs a second open, of the file opened first, never of what its name leads
    // to by now. Without /proc the name is opened again, following no link (a link was refused
    // then), and it must still lead to the file opened first, or nothing is written.
    const int handle = OpenFilesCanBeReopened()
                           ? Reopen(handle_, O_RDWR | kOpenFlags)
                           : sys::OpenAt(folder_->Handle(), name_.c_str(),
                                         O_RDWR | kOpenFlags | O_NOFOLLOW);
    if (handle < 0) {
        throw IoError("cannot open", path_, SystemReason(errno));
    }
    HandleGuard guard(handle);
    struct stat first {};
    struct stat second {};
    if (sys::Fstat(handle_, &first) != 0 || sys::Fstat(handle, &second) != 0) {
        throw IoError("cannot open", path_, SystemReason(errno));
    }
    if (IdentityOf(first) != IdentityOf(second)) {
        throw IoError("cannot open", path_, kSwapped);
    }
    writeHandle_ = guard.Release();
    writable_ = true;
}

void FileInPlace::WriteStart(std::span<const std::uint8_t> bytes) {
    MakeWritable();
    WriteAll(writeHandle_ != kNoHandle ? writeHandle_ : handle_, path_, bytes, 0);
}

void FileInPlace::Restore() noexcept {
    if (changed_) {
        const InterruptCleanupHold hold;
        changed_ = false;
        cleanup::ForgetChangedMode();
        sys::ChangeMode(handle_, static_cast<mode_t>(savedAttributes_));
    }
}

void FileInPlace::Close() {
    if (writeHandle_ != kNoHandle) {
        CloseChecked(std::exchange(writeHandle_, kNoHandle), path_);
    }
    if (changed_) {
        const InterruptCleanupHold hold;
        changed_ = false;
        cleanup::ForgetChangedMode();
        if (sys::ChangeMode(handle_, static_cast<mode_t>(savedAttributes_)) != 0) {
            throw IoError("cannot set back the permissions of", path_, SystemReason(errno));
        }
    }
    CloseChecked(std::exchange(handle_, kNoHandle), path_);
}

}  // namespace tunewright
