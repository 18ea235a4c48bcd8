#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"
#include "files/system_calls.h"

namespace tunewright {

namespace {

constexpr int kNoHandle = -1;
// No blocking open (a FIFO with no writer would otherwise wait forever), no terminal taken over,
// nothing inherited by other programs.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

const char* SystemReason(int error) {
    return std::strerror(error);
}

// What a signal handler must find to clean up: the name of the temporary file being written,
// and the permissions of a file being stamped that were changed to write it. Plain static
// storage, set before the step it covers and cleared after it, read by the handler alone.
char pendingTemporary[PATH_MAX + 64];
volatile std::sig_atomic_t pendingTemporarySet = 0;
volatile std::sig_atomic_t changedModeHandle = kNoHandle;
volatile std::sig_atomic_t changedModeSaved = 0;

extern "C" void CleanUpAndEnd(int signal) {
    std::atomic_signal_fence(std::memory_order_acquire);
    if (pendingTemporarySet != 0) {
        ::unlink(pendingTemporary);
    }
    if (changedModeHandle != kNoHandle) {
        ::fchmod(changedModeHandle, static_cast<mode_t>(changedModeSaved));
    }
    // The handler was reset to the default on entry, and the signal is blocked until this
    // returns: raised again, it ends the process with the usual status.
    ::raise(signal);
}

// Checks that the open `handle` is a regular file and answers its status in `status`; anything
// else closes the handle and raises IoError.
void RequireRegularFile(int handle, const std::string& path, struct stat& status) {
    const char* reason = nullptr;
    if (sys::Fstat(handle, &status) != 0) {
        reason = SystemReason(errno);
    } else if (S_ISDIR(status.st_mode)) {
        reason = SystemReason(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        reason = "Not a regular file";
    }
    if (reason != nullptr) {
        sys::Close(handle);
        throw IoError("cannot open", path, reason);
    }
}

// Opens an existing regular file. Answers the open descriptor, and its status in `status`; a
// refusal with errno `quietError` answers kNoHandle instead of raising IoError.
int OpenRegularFile(const std::string& path, int flags, struct stat& status, int quietError = 0) {
    const int handle = sys::Open(path.c_str(), flags | kOpenFlags);
    if (handle < 0) {
        if (quietError != 0 && errno == quietError) {
            return kNoHandle;
        }
        throw IoError("cannot open", path, SystemReason(errno));
    }
    RequireRegularFile(handle, path, status);
    return handle;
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

// 64 random bits as 16 hexadecimal digits: a name part that another user cannot plant ahead.
std::string RandomToken() {
    thread_local std::random_device device;
    const std::uint64_t bits = std::uint64_t{device()} << 32 | device();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// The name of the temporary file beside an output, known to the signal handler from before
// the name is given until the file is renamed into place; a name still held at the end, on an
// error path, is removed.
class TemporaryName {
public:
    TemporaryName() = default;
    ~TemporaryName() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
            Forget();
        }
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    // Takes a fresh random name beside `path`, not yet given to any file.
    void Choose(const std::string& path) {
        path_ = TemporaryPathBeside(path, RandomToken());
        if (path_.size() < sizeof pendingTemporary) {
            std::memcpy(pendingTemporary, path_.c_str(), path_.size() + 1);
            std::atomic_signal_fence(std::memory_order_release);
            pendingTemporarySet = 1;
        }
    }

    // The name was not given to any file, or its file was renamed into place: nothing to remove.
    void Forget() noexcept {
        pendingTemporarySet = 0;
        std::atomic_signal_fence(std::memory_order_release);
        path_.clear();
    }

    [[nodiscard]] const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
};

// A new unnamed file in the folder of `path`, or kNoHandle where the file system has none.
int OpenUnnamedBeside(const std::string& path) {
#ifdef O_TMPFILE
    const std::string_view folder = FolderOf(path);
    const std::string folderPath = folder.empty() ? std::string(".") : std::string(folder);
    // 0666 and the process's umask give the permissions of any newly created file.
    const int handle = sys::Open(folderPath.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (handle >= 0) {
        return handle;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throw IoError("cannot create", path, SystemReason(errno));
    }
#else
    static_cast<void>(path);
#endif
    return kNoHandle;
}

// Gives the unnamed file `handle` a fresh temporary name beside `path`. Answers false, with no
// name given, when the system offers no way to name an open file.
bool NameUnnamedFile(int handle, const std::string& path, TemporaryName& temporary) {
    for (int attempt = 0;; ++attempt) {
        temporary.Choose(path);
        if (sys::LinkOpenFile(handle, temporary.Path().c_str()) == 0) {
            return true;
        }
        const int error = errno;
        temporary.Forget();
        if (error == ENOENT) {  // no /proc
            return false;
        }
        if (error != EEXIST || attempt == 100) {
            throw IoError("cannot create", path, SystemReason(error));
        }
    }
}

// Creates a new file under a fresh temporary name beside `path`.
int CreateNamedTemporary(const std::string& path, TemporaryName& temporary) {
    for (int attempt = 0;; ++attempt) {
        temporary.Choose(path);
        const int handle =
            sys::Open(temporary.Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0) {
            return handle;
        }
        const int error = errno;
        temporary.Forget();
        if (error != EEXIST || attempt == 100) {
            throw IoError("cannot create", path, SystemReason(error));
        }
    }
}

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

SourceFile::SourceFile(std::string path) : path_(std::move(path)), handle_(kNoHandle) {
    struct stat status {};
    handle_ = OpenRegularFile(path_, O_RDONLY, status);
    SetSize(static_cast<std::uint64_t>(status.st_size));
    identity_ = IdentityOf(status);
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
    ssize_t count = 0;
    do {
        count = sys::Read(handle_, buffer_.data(), buffer_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        throw IoError("cannot read", path_, SystemReason(errno));
    }
    if (count == 0) {
        throw IoError("cannot read", path_, "read past end of file");
    }
    SetWindow(buffer_.data(), buffer_.data() + count);
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    struct stat status {};
    if (sys::Stat(path_.c_str(), &status) == 0) {
        exists_ = true;
        // A read-only file is one its owner may not write; root could rename over it anyway.
        readOnly_ = (status.st_mode & S_IWUSR) == 0;
        keptAttributes_ = status.st_mode & 0777;
        identity_ = IdentityOf(status);
    } else if (errno != ENOENT) {
        throw IoError("cannot create", path_, SystemReason(errno));
    }
}

namespace {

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

void OutputFile::Replace(std::span<const std::uint8_t> bytes) const {
    Replace([bytes](ReplacementWriter& writer) { writer.WriteAt(0, bytes); });
}

void OutputFile::Replace(const std::function<void(ReplacementWriter&)>& write) const {
    if (readOnly_) {
        throw IoError("cannot replace", path_, SystemReason(EACCES));
    }
    const auto fill = [&](int handle) {
        TemporaryWriter writer(handle, path_);
        write(writer);
        if (!exists_) {
            return;
        }
        // The replaced file's readers stay the same; a new file keeps the umask's default.
        if (sys::ChangeMode(handle, static_cast<mode_t>(keptAttributes_)) != 0) {
            throw IoError("cannot create", path_, SystemReason(errno));
        }
        // The new contents reach the disk before the rename can: after a power cut the file
        // is the old one or the new one, never an empty one. A new file needs no flush, since
        // its source is still there.
        if (sys::SyncData(handle) != 0) {
            throw IoError("cannot write", path_, SystemReason(errno));
        }
    };

    TemporaryName temporary;
    HandleGuard guard(OpenUnnamedBeside(path_));
    if (guard.Get() != kNoHandle) {
        // Written while it has no name: a process killed now leaves nothing behind.
        fill(guard.Get());
        if (!NameUnnamedFile(guard.Get(), path_, temporary)) {
            guard.Reset();
        }
    }
    if (guard.Get() == kNoHandle) {
        guard.Reset(CreateNamedTemporary(path_, temporary));
        fill(guard.Get());
    }
    CloseChecked(guard.Release(), path_);
    if (sys::Rename(temporary.Path().c_str(), path_.c_str()) != 0) {
        throw IoError("cannot replace", path_, SystemReason(errno));
    }
    temporary.Forget();
}

bool CreateNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // O_NOFOLLOW: a dangling link of that name is "something that exists", not a way elsewhere.
    const int handle =
        sys::Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
        ::unlink(path.c_str());
        throw;
    }
    return true;
}

FileInPlace::FileInPlace(std::string path)
    : path_(std::move(path)), handle_(kNoHandle), writeHandle_(kNoHandle) {
    struct stat status {};
    handle_ = OpenRegularFile(path_, O_RDWR, status, EACCES);
    writable_ = handle_ != kNoHandle;
    if (!writable_) {
        // Refused for writing, most likely a read-only file: opened for reading, and made
        // writable only when it is written.
        handle_ = OpenRegularFile(path_, O_RDONLY, status);
    }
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
    if (sys::ChangeMode(handle_, writableMode) != 0) {
        // Only the owner may change the permissions; to anyone else the file is simply
        // not writable.
        throw IoError("cannot open", path_, SystemReason(errno == EPERM ? EACCES : errno));
    }
    changed_ = true;
    changedModeSaved = static_cast<std::sig_atomic_t>(savedAttributes_);
    std::atomic_signal_fence(std::memory_order_release);
    changedModeHandle = handle_;

    // Write access needs a second open, by the name: it must still lead to the file opened
    // first, or nothing is written.
    const int handle = sys::Open(path_.c_str(), O_RDWR | kOpenFlags);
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
        throw IoError("cannot open", path_, "the name was given to another file meanwhile");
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
        changed_ = false;
        changedModeHandle = kNoHandle;
        sys::ChangeMode(handle_, static_cast<mode_t>(savedAttributes_));
    }
}

void FileInPlace::Close() {
    if (writeHandle_ != kNoHandle) {
        CloseChecked(std::exchange(writeHandle_, kNoHandle), path_);
    }
    if (changed_) {
        changed_ = false;
        changedModeHandle = kNoHandle;
        if (sys::ChangeMode(handle_, static_cast<mode_t>(savedAttributes_)) != 0) {
            throw IoError("cannot set back the permissions of", path_, SystemReason(errno));
        }
    }
    CloseChecked(std::exchange(handle_, kNoHandle), path_);
}

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = CleanUpAndEnd;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits until the first has cleaned up.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signal);
    }
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;  // as under nohup, or a background job of a shell without job control
        }
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace tunewright
