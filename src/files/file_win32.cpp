// rand_s, the system's own random numbers, is declared only on request.
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/paths.h"
#include "common/win32_text.h"
#include "files/file.h"

namespace tunewright {

namespace {

// The attributes a program may set on a file; the others belong to the system.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What the console's handler must find to clean up: the temporary file being written, and the
// attributes of a file being stamped that were changed to write it. Plain static storage, set
// before the step it covers and cleared after it.
wchar_t pendingTemporary[32768 + 64];
std::atomic<bool> pendingTemporarySet{false};
std::atomic<HANDLE> changedAttributesHandle{INVALID_HANDLE_VALUE};
std::atomic<DWORD> changedAttributesSaved{0};

// Sets a file's attributes through an open handle; no attribute at all is asked for by its own
// name, since 0 would leave them unchanged.
bool SetAttributesOf(HANDLE handle, DWORD attributes) noexcept {
    FILE_BASIC_INFO information{};
    information.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &information, sizeof information) !=
           0;
}

BOOL WINAPI CleanUpBeforeTheEnd(DWORD) {
    if (pendingTemporarySet.load()) {
        // The file was opened sharing deletion: it goes when the ending process closes it.
        ::DeleteFileW(pendingTemporary);
    }
    const HANDLE changed = changedAttributesHandle.exchange(INVALID_HANDLE_VALUE);
    if (changed != INVALID_HANDLE_VALUE) {
        SetAttributesOf(changed, changedAttributesSaved.load());
    }
    return FALSE;  // the system's own handler ends the process
}

[[noreturn]] void ThrowLastError(std::string_view action, const std::string& path) {
    const DWORD error = ::GetLastError();
    throw IoError(action, path, SystemMessage(error));
}

// The wide-character calls are the only ones that see every name: the ANSI ones lose letters
// outside the user's code page.
std::wstring WidePath(std::string_view action, const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) {
        ThrowLastError(action, path);
    }
    return wide;
}

// Closes the handle on the way out of an error; the error already on its way wins.
class HandleGuard {
public:
    explicit HandleGuard(HANDLE handle) noexcept : handle_(handle) {}
    ~HandleGuard() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;

    [[nodiscard]] HANDLE Get() const noexcept { return handle_; }

    HANDLE Release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

    void Reset(HANDLE handle) noexcept {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

void CloseChecked(HANDLE handle, const std::string& path) {
    if (!::CloseHandle(handle)) {
        ThrowLastError("cannot close", path);
    }
}

// Opens an existing file, sharing reading and writing with others, and accepts only a file on
// disk: a folder, a device such as NUL or CON, or a pipe is refused before anything is read.
// A refusal with `quietError` answers INVALID_HANDLE_VALUE instead of raising IoError.
HANDLE OpenRegularFile(const std::string& path, DWORD access, std::uint64_t& size,
                       BY_HANDLE_FILE_INFORMATION* identity = nullptr, DWORD quietError = 0) {
    const std::wstring widePath = WidePath("cannot open", path);
    // Backup semantics let a folder open too, so that it is refused below with a clear reason
    // instead of a bare "access denied".
    HandleGuard guard(::CreateFileW(widePath.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (guard.Get() == INVALID_HANDLE_VALUE) {
        if (quietError != 0 && ::GetLastError() == quietError) {
            return INVALID_HANDLE_VALUE;
        }
        ThrowLastError("cannot open", path);
    }
    ::SetLastError(NO_ERROR);
    const DWORD type = ::GetFileType(guard.Get());
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
        ThrowLastError("cannot open", path);
    }
    if (type != FILE_TYPE_DISK) {
        throw IoError("cannot open", path, "Not a regular file");
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(guard.Get(), &information)) {
        ThrowLastError("cannot open", path);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw IoError("cannot open", path, "Is a folder");
    }
    LARGE_INTEGER fileSize{};
    if (!::GetFileSizeEx(guard.Get(), &fileSize)) {
        ThrowLastError("cannot open", path);
    }
    size = static_cast<std::uint64_t>(fileSize.QuadPart);
    if (identity != nullptr) {
        *identity = information;
    }
    return guard.Release();
}

void WriteAll(HANDLE handle, const std::string& path, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            ThrowLastError("cannot write", path);
        }
        if (written == 0) {
            throw IoError("cannot write", path, SystemMessage(ERROR_WRITE_FAULT));
        }
        bytes = bytes.subspan(written);
    }
}

// 64 random bits as 16 hexadecimal digits: a name part that another user cannot plant ahead.
std::string RandomToken(const std::string& path) {
    unsigned int high = 0;
    unsigned int low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
        throw IoError("cannot create", path, SystemMessage(ERROR_GEN_FAILURE));
    }
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", high, low);
    return text;
}

// The temporary file beside an output, known to the console's handler from before it is created
// until it is renamed into place; a file still there at the end, on an error path, is removed.
class TemporaryName {
public:
    TemporaryName() = default;
    ~TemporaryName() {
        if (!path_.empty()) {
            ::DeleteFileW(path_.c_str());
            Forget();
        }
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    void Choose(const std::string& path) {
        path_ = WidePath("cannot create", TemporaryPathBeside(path, RandomToken(path)));
        if (path_.size() < std::size(pendingTemporary)) {
            std::memcpy(pendingTemporary, path_.c_str(), (path_.size() + 1) * sizeof(wchar_t));
            pendingTemporarySet.store(true);
        }
    }

    void Forget() noexcept {
        pendingTemporarySet.store(false);
        path_.clear();
    }

    [[nodiscard]] const std::wstring& Path() const noexcept { return path_; }

private:
    std::wstring path_;
};

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

}  // namespace

SourceFile::SourceFile(std::string path) : path_(std::move(path)), handle_(INVALID_HANDLE_VALUE) {
    std::uint64_t size = 0;
    BY_HANDLE_FILE_INFORMATION identity{};
    handle_ = OpenRegularFile(path_, GENERIC_READ, size, &identity);
    SetSize(size);
    identity_ = IdentityOf(identity);
}

SourceFile::~SourceFile() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_);
    }
}

void SourceFile::Close() {
    CloseChecked(std::exchange(handle_, INVALID_HANDLE_VALUE), path_);
}

void SourceFile::Refill() {
    DWORD count = 0;
    if (!::ReadFile(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &count, nullptr)) {
        ThrowLastError("cannot read", path_);
    }
    if (count == 0) {
        throw IoError("cannot read", path_, "read past end of file");
    }
    SetWindow(buffer_.data(), buffer_.data() + count);
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    const std::wstring widePath = WidePath("cannot create", path_);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            throw IoError("cannot create", path_, SystemMessage(error));
        }
        return;
    }
    exists_ = true;
    readOnly_ = (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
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
    identity_ = IdentityOf(information);
}

namespace {

// The temporary file behind a streaming Replace, reporting its faults under the target's name.
class TemporaryWriter final : public ReplacementWriter {
public:
    TemporaryWriter(HANDLE handle, const std::string& path) noexcept
        : handle_(handle), path_(path) {}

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

void OutputFile::Replace(std::span<const std::uint8_t> bytes) const {
    Replace([bytes](ReplacementWriter& writer) { writer.WriteAt(0, bytes); });
}

void OutputFile::Replace(const std::function<void(ReplacementWriter&)>& write) const {
    const std::wstring widePath = WidePath("cannot create", path_);
    if (readOnly_) {
        throw IoError("cannot replace", path_, SystemMessage(ERROR_ACCESS_DENIED));
    }

    TemporaryName temporary;
    HandleGuard guard(INVALID_HANDLE_VALUE);
    for (int attempt = 0;; ++attempt) {
        temporary.Choose(path_);
        // Deletion shared, so that the console's handler can remove it while it is open.
        HANDLE handle = ::CreateFileW(temporary.Path().c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            guard.Reset(handle);
            break;
        }
        const DWORD error = ::GetLastError();
        temporary.Forget();
        if (error != ERROR_FILE_EXISTS || attempt == 100) {
            throw IoError("cannot create", path_, SystemMessage(error));
        }
    }

    TemporaryWriter writer(guard.Get(), path_);
    write(writer);
    if (exists_) {
        // The replaced file's attributes stay, read-only excepted, which was refused above.
        if (keptAttributes_ != 0 && !SetAttributesOf(guard.Get(), keptAttributes_)) {
            ThrowLastError("cannot create", path_);
        }
        // The new contents reach the disk before the rename can: after a power cut the file is
        // the old one or the new one, never an empty one. A new file needs no flush.
        if (!::FlushFileBuffers(guard.Get())) {
            ThrowLastError("cannot write", path_);
        }
    }
    CloseChecked(guard.Release(), path_);
    // Replaces in one step: a reader sees the old file or the new one, never a part.
    if (!::MoveFileExW(temporary.Path().c_str(), widePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ThrowLastError("cannot replace", path_);
    }
    temporary.Forget();
}

bool CreateNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::wstring widePath = WidePath("cannot create", path);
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
        WriteAll(guard.Get(), path, bytes);
    } catch (...) {
        // Removed through the handle that created it, never by its name again.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(guard.Get(), FileDispositionInfo, &disposition,
                                     sizeof disposition);
        throw;
    }
    CloseChecked(guard.Release(), path);
    return true;
}

FileInPlace::FileInPlace(std::string path)
    : path_(std::move(path)), handle_(INVALID_HANDLE_VALUE), writeHandle_(INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    handle_ = OpenRegularFile(path_, GENERIC_READ | GENERIC_WRITE, size_, &information,
                              ERROR_ACCESS_DENIED);
    writable_ = handle_ != INVALID_HANDLE_VALUE;
    if (!writable_) {
        // Refused for writing, most likely a read-only file: opened for reading and for its
        // attributes, and made writable only when it is written.
        handle_ = OpenRegularFile(path_, GENERIC_READ | FILE_WRITE_ATTRIBUTES, size_, &information);
    }
    savedAttributes_ = information.dwFileAttributes & kSettableAttributes;
}

FileInPlace::~FileInPlace() {
    if (writeHandle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(writeHandle_);
    }
    Restore();
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_);
    }
}

void FileInPlace::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    while (!bytes.empty()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
        DWORD count = 0;
        if (!::ReadFile(handle_, bytes.data(), chunk, &count, &at)) {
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
    if (!SetAttributesOf(handle_, savedAttributes_ & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
        ThrowLastError("cannot open", path_);
    }
    changed_ = true;
    changedAttributesSaved.store(savedAttributes_);
    changedAttributesHandle.store(handle_);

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
    writable_ = true;
}

void FileInPlace::WriteStart(std::span<const std::uint8_t> bytes) {
    MakeWritable();
    HANDLE handle = writeHandle_ != INVALID_HANDLE_VALUE ? writeHandle_ : handle_;
    std::uint64_t offset = 0;
    while (!bytes.empty()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, &at)) {
            ThrowLastError("cannot write", path_);
        }
        if (written == 0) {
            throw IoError("cannot write", path_, SystemMessage(ERROR_WRITE_FAULT));
        }
        bytes = bytes.subspan(written);
        offset += written;
    }
}

void FileInPlace::Restore() noexcept {
    if (changed_) {
        changed_ = false;
        changedAttributesHandle.store(INVALID_HANDLE_VALUE);
        SetAttributesOf(handle_, savedAttributes_);
    }
}

void FileInPlace::Close() {
    if (writeHandle_ != INVALID_HANDLE_VALUE) {
        CloseChecked(std::exchange(writeHandle_, INVALID_HANDLE_VALUE), path_);
    }
    if (changed_) {
        changed_ = false;
        changedAttributesHandle.store(INVALID_HANDLE_VALUE);
        if (!SetAttributesOf(handle_, savedAttributes_)) {
            ThrowLastError("cannot set back the attributes of", path_);
        }
    }
    CloseChecked(std::exchange(handle_, INVALID_HANDLE_VALUE), path_);
}

void InstallInterruptCleanup() {
    ::SetConsoleCtrlHandler(CleanUpBeforeTheEnd, TRUE);
}

}  // namespace tunewright
