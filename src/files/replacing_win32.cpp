// Replacing files on Windows: a named temporary file, moved into place, flushed one by one.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/win32_text.h"
#include "files/file_support.h"
#include "files/interrupt_cleanup.h"
#include "files/interrupts.h"
#include "files/replacing.h"
#include "files/win32_support.h"

namespace tunewright {

// After a successful Commit both the handle and the temporary name are empty, so this does
// nothing. After a failed move the handle is already closed and the name alone is left to remove.
void PreparedFile::Discard() noexcept {
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }
    if (!temporaryName_.empty()) {
        // Removal and forgetting happen under one hold, so an interrupt does not find a record of
        // a file that is already gone.
        const InterruptCleanupHold hold;
        cleanup::RemoveTemporary(folder_->Handle(), temporaryName_,
                                 folder_->PathOf(temporaryName_));
        cleanup::ForgetTemporary(pendingSlot_);
        temporaryName_.clear();
    }
}

// Needs the handle Prepare opened for writing, so it has to run before Commit, which closes it.
void PreparedFile::Flush() {
    if (!::FlushFileBuffers(handle_)) {
        ThrowLastError("cannot write", path_);
    }
}

// Windows frees a replaced file without keeping the one who replaces it waiting.
struct ReplacedFiles::Closer {};

ReplacedFiles::ReplacedFiles(std::size_t mostWaiting) noexcept : mostWaiting_(mostWaiting) {}

// Defined here and not in the header, because the unique_ptr can destroy a Closer only where that
// type is complete.
ReplacedFiles::~ReplacedFiles() = default;

// Closes on the calling thread: no Closer is ever created here, so the limit on waiting files has
// no effect.
void ReplacedFiles::Release(NativeHandle handle) noexcept {
    ::CloseHandle(handle);
}

// The target path is converted while the handle is still open, and the close comes before the
// move. An error from either therefore finds the target untouched and the temporary name still
// recorded for Discard.
void PreparedFile::Commit(ReplacedFiles* replacedFiles) {
    static_cast<void>(replacedFiles);
    const std::wstring target = WidePath("cannot replace", path_);
    CloseChecked(std::exchange(handle_, INVALID_HANDLE_VALUE), path_);
    const std::wstring temporary = WidePath("cannot replace", folder_->PathOf(temporaryName_));
    // Covers the move and the forgetting together; between them the record would name a temporary
    // file that has already become the target.
    const InterruptCleanupHold hold;
    // Replaces in one step: a reader sees the old file or the new one, never a part.
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ThrowLastError("cannot replace", path_);
    }
    temporaryName_.clear();
    cleanup::ForgetTemporary(pendingSlot_);
}

// Files with a free target name are skipped. The first flush that fails ends the loop with an
// exception, leaving the later files unflushed, so none of the group should be committed after
// that.
void FlushTogether(std::span<PreparedFile* const> files) {
    // Windows has no flush of a whole volume for a user: one per file.
    for (PreparedFile* file : files) {
        if (file->ReplacesExisting()) {
            file->Flush();
        }
    }
}

void OutputFile::LookUp() {
    const std::wstring widePath = WidePath("cannot create", path_);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    // A free name leaves kind_ at kFree and the other fields at their defaults. A missing folder
    // is treated the same way here, which leaves the error to the creation of the temporary file.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            throw IoError("cannot create", path_, SystemMessage(error));
        }
        return;
    }
    // Tested before the reparse point, because a link to a folder carries both bits (0x10 and
    // 0x400): with 0x410 it counts as a folder and is refused, not replaced as a link.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind_ = Kind::kOther;
        otherKind_ = "Is a folder";
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        kind_ = Kind::kLink;  // replaced by the new file, never written through
        return;
    }
    kind_ = Kind::kRegular;
    readOnly_ = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    keptAttributes_ = attributes & kSettableAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    // No access asked: only the file's identity is read, whoever holds it open.
    HandleGuard guard(::CreateFileW(widePath.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (guard.Get() == INVALID_HANDLE_VALUE) {
        ThrowLastError("cannot create", path_);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(guard.Get(), &information)) {
        ThrowLastError("cannot create", path_);
    }
    // Kept so that IsSameFileAs can recognise a source under another spelling of its path, and
    // ExistingStart can notice a swapped file.
    identity_ = IdentityOf(information);
}

std::vector<std::uint8_t> OutputFile::ExistingStart(std::size_t count) const {
    if (kind_ != Kind::kRegular) {
        return {};
    }
    std::uint64_t size = 0;
    BY_HANDLE_FILE_INFORMATION information{};
    HandleGuard guard(OpenRegularFile(*folder_, path_, GENERIC_READ, size, &information));
    // The name is opened a second time here, so it may lead to a different file than the one
    // LookUp saw.
    if (IdentityOf(information) != identity_) {
        throw IoError("cannot open", path_, "the name was given to another file meanwhile");
    }
    // The smaller of the two sizes is allocated: a count of 4096 on a 10-byte file gives 10 bytes.
    // An empty file gives none, and the read is skipped with `read` still 0.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size)));
    DWORD read = 0;
    if (!bytes.empty() &&
        !::ReadFile(guard.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        ThrowLastError("cannot read", path_);
    }
    // A read may return less than asked if the file shrank after its size was taken: 6 bytes out
    // of 10 leave a vector of 6.
    bytes.resize(read);
    CloseChecked(guard.Release(), path_);
    return bytes;
}

namespace {

// The temporary file behind a streaming Replace, reporting its faults under the target's name.
class TemporaryWriter final : public ReplacementWriter {
public:
    // Borrows both the handle and the path, so it must not outlive either; Prepare uses it as a
    // local.
    TemporaryWriter(HANDLE handle, const std::string& path) noexcept
        : handle_(handle), path_(path) {}

    // Moves the handle's file pointer, then writes from there. The two steps share that one
    // pointer, so calls on the same writer must not overlap.
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) {
            ThrowLastError("cannot write", path_);
        }
        WriteAll(handle_, path_, bytes);
    }

private:
    HANDLE handle_;
    const std::string& path_;
};

}  // namespace

// Refusals come before anything is created. From then on `prepared` owns the temporary file, so an
// exception, including one from `write`, discards it on the way out.
PreparedFile OutputFile::Prepare(const std::function<void(ReplacementWriter&)>& write) const {
    if (kind_ == Kind::kOther) {
        throw IoError("cannot replace", path_, otherKind_);
    }
    if (readOnly_) {
        throw IoError("cannot replace", path_, SystemMessage(ERROR_ACCESS_DENIED));
    }
    PreparedFile prepared(folder_, name_, path_, kind_ == Kind::kRegular, kind_ != Kind::kFree);
    // Each try takes a fresh name, and only a name already in use leads to another: attempts 0 to
    // 100, so 101 at most.
    for (int attempt = 0;; ++attempt) {
        prepared.temporaryName_ = TemporaryName(path_);
        const std::wstring temporary =
            WidePath("cannot create", folder_->PathOf(prepared.temporaryName_));
        const InterruptCleanupHold hold;
        // Noted before the file exists, so that it is never on disk unrecorded. The hold keeps the
        // clean-up from acting on the name while it may still belong to someone else's file.
        prepared.pendingSlot_ = cleanup::NoteTemporary(folder_->Handle(), prepared.temporaryName_,
                                                       folder_->PathOf(prepared.temporaryName_));
        // Deletion shared, so that the clean-up can remove it while it is open.
        HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            prepared.handle_ = handle;
            break;
        }
        // Read at once, since the clean-up calls below may overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        cleanup::ForgetTemporary(prepared.pendingSlot_);
        // Without this, Discard would delete a file that this object did not create.
        prepared.temporaryName_.clear();
        if (error != ERROR_FILE_EXISTS || attempt == 100) {
            throw IoError("cannot create", path_, SystemMessage(error));
        }
    }
    // The file was created by its full path, not relative to the open folder, so its place is
    // checked before any contents go into it.
    folder_->RequireInside(prepared.handle_, "cannot create", path_);

    TemporaryWriter writer(prepared.handle_, path_);
    write(writer);
    // The replaced file's attributes stay, read-only excepted, which was refused above.
    if (kind_ == Kind::kRegular && keptAttributes_ != 0 &&
        !SetAttributesOf(prepared.handle_, keptAttributes_)) {
        ThrowLastError("cannot create", path_);
    }
    return prepared;
}

// The permissions are ignored here. CREATE_NEW tests for the name and creates the file in one
// step, so no other program can take the name in between.
bool CreateNewFile(const Folder& folder, const std::string& path,
                   std::span<const std::uint8_t> bytes, std::uint32_t) {
    const std::wstring widePath = WidePath("cannot create", path);
    // DELETE access is asked for so that the failure path below can remove the file through this
    // handle.
    HandleGuard guard(::CreateFileW(widePath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (guard.Get() == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_EXISTS) {
            return false;
        }
        ThrowLastError("cannot create", path);
    }
    try {
        // A device name such as "con.txt" opens the device, not a new file.
        if (::GetFileType(guard.Get()) != FILE_TYPE_DISK) {
            throw IoError("cannot create", path, "Not a regular file");
        }
        folder.RequireInside(guard.Get(), "cannot create", path);
        WriteAll(guard.Get(), path, bytes);
    } catch (...) {
        // Removed through the handle that created it, never by its name again.
        FILE_DISPOSITION_INFO disposition{};
        // This marks the file for deletion; it disappears once the handle is closed, as the guard
        // goes out of scope with the exception.
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(guard.Get(), FileDispositionInfo, &disposition,
                                     sizeof disposition);
        throw;
    }
    CloseChecked(guard.Release(), path);
    return true;
}

}  // namespace tunewright
