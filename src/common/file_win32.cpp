#include <windows.h>

#include <atomic>
#include <string>

#include "common/errors.h"
#include "common/file.h"
#include "common/win32_text.h"

namespace tunewright {

namespace {

// Attributes below this value are the ones a program may read and set back; the higher ones
// belong to the system.
constexpr DWORD kSettableAttributes = 0xFFFF;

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

    HANDLE Release() noexcept {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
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
HANDLE OpenRegularFile(const std::string& path, DWORD access, std::uint64_t& size,
                       BY_HANDLE_FILE_INFORMATION* identity = nullptr) {
    const std::wstring widePath = WidePath("cannot open", path);
    // Backup semantics let a folder open too, so that it is refused below with a clear reason
    // instead of a bare "access denied".
    HandleGuard guard(::CreateFileW(widePath.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (guard.Get() == INVALID_HANDLE_VALUE) {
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

// The folder part of `path`, with its separator: "d:\tunes\" for "d:\tunes\song.re", "d:" for
// the drive-relative "d:song.re", empty for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string TemporaryPathBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    std::string temporary = FolderOf(path);
    temporary += ".tunewright-";
    temporary += std::to_string(::GetCurrentProcessId());
    temporary += '-';
    temporary += std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    temporary += ".tmp";
    return temporary;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

}  // namespace

SourceFile::SourceFile(const std::string& path) : path_(path), handle_(INVALID_HANDLE_VALUE) {
    std::uint64_t size = 0;
    BY_HANDLE_FILE_INFORMATION identity{};
    handle_ = OpenRegularFile(path, GENERIC_READ, size, &identity);
    SetSize(size);
    identity_ = IdentityOf(identity);
}

SourceFile::~SourceFile() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_);
    }
}

void SourceFile::Close() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    CloseChecked(handle, path_);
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

OutputFile::OutputFile(const std::string& path) : path_(path) {
    const std::wstring widePath = WidePath("cannot create", path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            throw IoError("cannot create", path, SystemMessage(error));
        }
        return;
    }
    exists_ = true;
    readOnly_ = (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
    // No access asked: only the file's identity is read, whoever holds it open.
    HandleGuard guard(::CreateFileW(widePath.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (guard.Get() == INVALID_HANDLE_VALUE) {
        ThrowLastError("cannot create", path);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(guard.Get(), &information)) {
        ThrowLastError("cannot create", path);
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
    const std::string& path = path_;
    const std::wstring widePath = WidePath("cannot create", path);
    if (readOnly_) {
        throw IoError("cannot replace", path, SystemMessage(ERROR_ACCESS_DENIED));
    }

    std::wstring wideTemporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        wideTemporary = WidePath("cannot create", TemporaryPathBeside(path));
        handle = ::CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS || attempt == 100) {
                throw IoError("cannot create", path, SystemMessage(error));
            }
        }
    }

    try {
        HandleGuard guard(handle);
        TemporaryWriter writer(handle, path);
        write(writer);
        CloseChecked(guard.Release(), path);
        // Replaces in one step: a reader sees the old file or the new one, never a part.
        if (!::MoveFileExW(wideTemporary.c_str(), widePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            ThrowLastError("cannot replace", path);
        }
    } catch (...) {
        ::DeleteFileW(wideTemporary.c_str());
        throw;
    }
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

void OverwriteFileStart(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::uint64_t size = 0;
    HandleGuard guard(OpenRegularFile(path, GENERIC_READ | GENERIC_WRITE, size));
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(guard.Get(), start, nullptr, FILE_BEGIN)) {
        ThrowLastError("cannot seek", path);
    }
    WriteAll(guard.Get(), path, bytes);
    CloseChecked(guard.Release(), path);
}

WritableScope::WritableScope(const std::string& path) : path_(path) {
    const std::wstring widePath = WidePath("cannot open", path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return;
        }
        // Reported here with its own reason: the open that follows would otherwise refuse a
        // read-only file with "Access is denied", hiding why.
        throw IoError("cannot open", path, SystemMessage(error));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;
    }
    savedAttributes_ = attributes & kSettableAttributes;
    if ((savedAttributes_ & FILE_ATTRIBUTE_READONLY) != 0) {
        DWORD writable = savedAttributes_ & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        // No attribute at all must be asked for by its own name.
        if (writable == 0) {
            writable = FILE_ATTRIBUTE_NORMAL;
        }
        changed_ = ::SetFileAttributesW(widePath.c_str(), writable) != 0;
    }
}

WritableScope::~WritableScope() {
    if (!changed_) {
        return;
    }
    std::wstring widePath;
    if (WideFromUtf8(path_, widePath)) {
        ::SetFileAttributesW(widePath.c_str(), savedAttributes_);
    }
}

}  // namespace tunewright
