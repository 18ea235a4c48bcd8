// The POSIX helpers that several files of the layer share (files/posix_support.h), and the
// POSIX side of files/file_support.h.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/paths.h"
#include "files/file_support.h"
#include "files/posix_support.h"
#include "files/system_calls.h"

namespace tunewright {

namespace {

// How many links a chain may hold, as the system counts them.
constexpr int kMaxLinks = 40;

}  // namespace

const char* SystemReason(int error) {
    return std::strerror(error);
}

void CloseQuietly(NativeHandle handle) noexcept {
    if (handle != kNoHandle) {
        sys::Close(handle);
    }
}

void CloseChecked(int handle, const std::string& path) {
    // POSIX leaves the descriptor closed after EINTR on Linux; it must not be closed again.
    if (sys::Close(handle) != 0 && errno != EINTR) {
        throw IoError("cannot close", path, SystemReason(errno));
    }
}

// 64 random bits as 16 hexadecimal digits: a name part that another user cannot plant ahead.
std::string RandomToken(const std::string&) {
    thread_local std::random_device device;
    const std::uint64_t bits = std::uint64_t{device()} << 32 | device();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

const char* KindOf(mode_t mode) {
    return S_ISREG(mode)    ? "a regular file"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISSOCK(mode) ? "a socket"
           : S_ISLNK(mode)  ? "a symbolic link"
                            : nullptr;
}

std::string NotRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) {
        return SystemReason(EISDIR);
    }
    const char* kind = KindOf(mode);
    return kind == nullptr ? std::string("Not a regular file")
                           : std::string("Not a regular file but ") + kind;
}

namespace {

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

}  // namespace

bool OpenFilesCanBeReopened() {
    static const bool canBeReopened = ::access("/proc/self/fd", X_OK) == 0;
    return canBeReopened;
}

int Reopen(int held, int flags) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", held);
    return sys::Open(self, flags);
}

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

int OpenRegularFile(const Folder& folder, const std::string& name, int access,
                    std::string_view action, const std::string& path, struct stat& status,
                    bool* readOnly) {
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

}  // namespace tunewright
