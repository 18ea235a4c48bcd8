#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/errors.h"
#include "common/file.h"
#include "common/system_calls.h"

namespace tunewright {

namespace {

constexpr int kNoHandle = -1;

const char* SystemReason(int error) {
    return std::strerror(error);
}

// Opens without blocking (a FIFO with no writer would otherwise wait forever) and accepts only
// regular files. Answers the open descriptor, and its status in `status`.
int OpenRegularFile(const std::string& path, int flags, struct stat& status) {
    const int handle = sys::Open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) {
        throw IoError("cannot open", path, SystemReason(errno));
    }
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
    explicit HandleGuard(int handle) noexcept : handle_(handle) {}
    ~HandleGuard() {
        if (handle_ != kNoHandle) {
            sys::Close(handle_);
        }
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;

    [[nodiscard]] int Get() const noexcept { return handle_; }

    int Release() noexcept {
        const int handle = handle_;
        handle_ = kNoHandle;
        return handle;
    }

private:
    int handle_;
};

std::string TemporaryPathBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    // Asked once: glibc no longer caches it, and a batch would pay a system call per file. A
    // forked child that keeps the parent's number only meets O_EXCL's EEXIST and tries again.
    static const pid_t processId = ::getpid();
    const std::size_t slash = path.rfind('/');
    std::string temporary = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    temporary += ".tunewright-";
    temporary += std::to_string(processId);
    temporary += '-';
    temporary += std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    temporary += ".tmp";
    return temporary;
}

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

SourceFile::SourceFile(const std::string& path) : path_(path), handle_(kNoHandle) {
    struct stat status {};
    handle_ = OpenRegularFile(path, O_RDONLY, status);
    SetSize(static_cast<std::uint64_t>(status.st_size));
    identity_ = IdentityOf(status);
}

SourceFile::~SourceFile() {
    if (handle_ != kNoHandle) {
        sys::Close(handle_);
    }
}

void SourceFile::Close() {
    const int handle = handle_;
    handle_ = kNoHandle;
    CloseChecked(handle, path_);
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

OutputFile::OutputFile(const std::string& path) : path_(path) {
    struct stat status {};
    if (sys::Stat(path.c_str(), &status) == 0) {
        exists_ = true;
        // A read-only file is one its owner may not write; root could rename over it anyway.
        readOnly_ = (status.st_mode & S_IWUSR) == 0;
        identity_ = IdentityOf(status);
    } else if (errno != ENOENT) {
        throw IoError("cannot create", path, SystemReason(errno));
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
    const std::string& path = path_;
    if (readOnly_) {
        throw IoError("cannot replace", path, SystemReason(EACCES));
    }

    std::string temporary;
    int handle = kNoHandle;
    for (int attempt = 0; handle == kNoHandle; ++attempt) {
        temporary = TemporaryPathBeside(path);
        // 0666 and the process's umask give the permissions of any newly created file.
        handle = sys::Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle < 0) {
            handle = kNoHandle;
            if (errno != EEXIST || attempt == 100) {
                throw IoError("cannot create", path, SystemReason(errno));
            }
        }
    }

    try {
        HandleGuard guard(handle);
        TemporaryWriter writer(handle, path);
        write(writer);
        CloseChecked(guard.Release(), path);
        if (sys::Rename(temporary.c_str(), path.c_str()) != 0) {
            throw IoError("cannot replace", path, SystemReason(errno));
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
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

void OverwriteFileStart(const std::string& path, std::span<const std::uint8_t> bytes) {
    struct stat status {};
    HandleGuard guard(OpenRegularFile(path, O_RDWR, status));
    WriteAll(guard.Get(), path, bytes, 0);
    CloseChecked(guard.Release(), path);
}

WritableScope::WritableScope(const std::string& path) : path_(path) {
    struct stat status {};
    if (sys::Stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return;
        }
        // Reported here with its own reason: the open that follows would otherwise refuse a
        // read-only file with "Permission denied", hiding why.
        throw IoError("cannot open", path, SystemReason(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return;
    }
    savedAttributes_ = status.st_mode & 07777;
    if ((savedAttributes_ & S_IWUSR) == 0) {
        changed_ = ::chmod(path.c_str(), static_cast<mode_t>(savedAttributes_ | S_IWUSR)) == 0;
    }
}

WritableScope::~WritableScope() {
    if (changed_) {
        ::chmod(path_.c_str(), static_cast<mode_t>(savedAttributes_));
    }
}

}  // namespace tunewright
