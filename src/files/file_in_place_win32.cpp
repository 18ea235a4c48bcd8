// Files in place on Windows.
#include <windows.h>

#include <string>
#include <utility>

#include "common/errors.h"
#include "common/win32_text.h"
#include "files/file_in_place.h"
#include "files/file_support.h"
#include "files/interrupt_cleanup.h"
#include "files/interrupts.h"
#include "files/win32_support.h"

namespace tunewright {

// folder_ and name_ are built from path_, not from the parameter, which has already been moved
// from; this relies on path_ being declared first.
FileInPlace::FileInPlace(std::string path)
    : path_(std::move(path)),
      folder_(Folder::OfFile(path_, "cannot open")),
      name_(NameInFolder(path_)),
      handle_(INVALID_HANDLE_VALUE),
      writeHandle_(INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    handle_ = OpenRegularFile(*folder_, path_, GENERIC_READ | GENERIC_WRITE, size_, &information,
                              ERROR_ACCESS_DENIED);
    // Which open succeeded decides this, not the read-only attribute: access can be refused for
    // other reasons, which MakeWritable tells apart.
    writable_ = handle_ != INVALID_HANDLE_VALUE;
    if (!writable_) {
        // Refused for writing, most likely a read-only file: opened for reading and for its
        // attributes, and made writable only when it is written.
        handle_ = OpenRegularFile(*folder_, path_, GENERIC_READ | FILE_WRITE_ATTRIBUTES, size_,
                                  &information);
    }
    // Only attributes that can be set are kept, since this value is later handed back to
    // SetAttributesOf.
    savedAttributes_ = information.dwFileAttributes & kSettableAttributes;
}

// Each read carries its own offset, so no file position has to be kept between calls. A short read
// just moves on: if 10 bytes are wanted from offset 4 and 6 arrive, the next read asks for 4 at
// offset 10.
void FileInPlace::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    while (!bytes.empty()) {
        OVERLAPPED at = At(offset);
        const DWORD chunk = ChunkOf(bytes.size());
        DWORD count = 0;
        if (!::ReadFile(handle_, bytes.data(), chunk, &count, &at)) {
            // A read at an explicit offset reports the end of the file as an error; it is turned
            // into a count of zero so that both forms meet in the check below.
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                count = 0;
            } else {
                ThrowLastError("cannot read", path_);
            }
        }
        if (count == 0) {
            throw IoError("cannot read", path_, "read past end of file");
        }
        bytes = bytes.subspan(count);
        offset += count;
    }
}

void FileInPlace::MakeWritable() {
    if (writable_) {
        return;
    }
    if ((savedAttributes_ & FILE_ATTRIBUTE_READONLY) == 0) {
        // Not read-only, yet refused: no change of ours can help.
        throw IoError("cannot open", path_, SystemMessage(ERROR_ACCESS_DENIED));
    }
    {
        // With the clean-up held off, an interrupt cannot fall between the change and its note,
        // which would leave the file writable for good.
        const InterruptCleanupHold hold;
        // Clears just the read-only bit: saved attributes of 0x21 become 0x20, and 0x21 is what
        // gets set back.
        if (!SetAttributesOf(handle_, savedAttributes_ & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
            ThrowLastError("cannot open", path_);
        }
        // Set as soon as the change has succeeded, so that if a later step throws, the destructor
        // still restores the attributes.
        changed_ = true;
        cleanup::NoteChangedMode(handle_, savedAttributes_);
    }

    // Write access through the file already open, without its name; where the system cannot,
    // a second open by the name must still lead to the same file, or nothing is written.
    HandleGuard guard(
        ::ReOpenFile(handle_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0));
    if (guard.Get() == INVALID_HANDLE_VALUE) {
        const std::wstring widePath = WidePath("cannot open", path_);
        HANDLE handle =
            ::CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            ThrowLastError("cannot open", path_);
        }
        HandleGuard second(handle);
        BY_HANDLE_FILE_INFORMATION first{};
        BY_HANDLE_FILE_INFORMATION reopened{};
        // handle_ still holds the file opened first, so comparing the two identities shows whether
        // the name has moved to another file.
        if (!::GetFileInformationByHandle(handle_, &first) ||
            !::GetFileInformationByHandle(handle, &reopened)) {
            ThrowLastError("cannot open", path_);
        }
        if (IdentityOf(first) != IdentityOf(reopened)) {
            throw IoError("cannot open", path_, "the name was given to another file meanwhile");
        }
        writeHandle_ = second.Release();
    } else {
        writeHandle_ = guard.Release();
    }
    // Set last: after a throw above, the object does not pass for writable.
    writable_ = true;
}

void FileInPlace::WriteStart(std::span<const std::uint8_t> bytes) {
    MakeWritable();
    // writeHandle_ is in use only when MakeWritable had to open the file again; otherwise handle_
    // already allows writing.
    HANDLE handle = writeHandle_ != INVALID_HANDLE_VALUE ? writeHandle_ : handle_;
    std::uint64_t offset = 0;
    while (!bytes.empty()) {
        OVERLAPPED at = At(offset);
        const DWORD chunk = ChunkOf(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, &at)) {
            ThrowLastError("cannot write", path_);
        }
        // Without this check, a write that succeeds but takes no bytes would repeat forever.
        if (written == 0) {
            throw IoError("cannot write", path_, SystemMessage(ERROR_WRITE_FAULT));
        }
        bytes = bytes.subspan(written);
        offset += written;
    }
}

// Runs from the destructor, so a failure to set the attributes back is dropped; Close is the way
// to learn of one.
void FileInPlace::Restore() noexcept {
    if (changed_) {
        const InterruptCleanupHold hold;
        changed_ = false;
        cleanup::ForgetChangedMode();
        SetAttributesOf(handle_, savedAttributes_);
    }
}

// The order matters: the writing handle is closed first, then the attributes are set back through
// handle_, which must still be open, and handle_ goes last. Each handle and flag is cleared before
// the step that may throw, so the destructor repeats nothing but still does the steps not reached.
// If closing writeHandle_ fails, for instance, it restores the attributes and closes handle_.
void FileInPlace::Close() {
    if (writeHandle_ != INVALID_HANDLE_VALUE) {
        CloseChecked(std::exchange(writeHandle_, INVALID_HANDLE_VALUE), path_);
    }
    if (changed_) {
        const InterruptCleanupHold hold;
        changed_ = false;
        cleanup::ForgetChangedMode();
        if (!SetAttributesOf(handle_, savedAttributes_)) {
            ThrowLastError("cannot set back the attributes of", path_);
        }
    }
    CloseChecked(std::exchange(handle_, INVALID_HANDLE_VALUE), path_);
}

}  // namespace tunewright
