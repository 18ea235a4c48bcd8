// Output streams on POSIX: a device or FIFO, held with O_PATH until it is opened for writing.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "common/errors.h"
#include "files/file_support.h"
#include "files/interrupts.h"
#include "files/output_stream.h"
#include "files/posix_support.h"
#include "files/system_calls.h"

namespace tunewright {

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

}  // namespace tunewright
