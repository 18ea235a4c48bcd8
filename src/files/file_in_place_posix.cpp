// Files in place on POSIX.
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
#include "files/file_in_place.h"
#include "files/file_support.h"
#include "files/interrupt_cleanup.h"
#include "files/interrupts.h"
#include "files/posix_support.h"
#include "files/system_calls.h"

namespace tunewright {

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
    const int handle = OpenFilesCanBeReopened() ? Reopen(handle_, O_RDWR | kOpenFlags)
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
