// rand_s, the system's own random numbers, is declared only on request.
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "common/win32_text.h"
#include "files/file.h"
#include "files/interrupt_cleanup.h"

namespace tunewright {

namespace {

// The attributes a program may set on a file; the others belong to the system.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Sets a file's attributes through an open handle; no attribute at all is asked for by its own
// name, since 0 would leave them unchanged.
bool SetAttributesOf(HANDLE handle, DWORD attributes) noexcept {
    FILE_BASIC_INFO information{};
    information.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &information, sizeof information) !=
           0;
}

[[noreturn]] void ThrowLastError(std::string_view action, const std::string& path) {
    const DWORD error = ::GetLastError();
    throw IoError(action, path, SystemMessage(error));
}

// The wide-character calls are the only ones that see every name: the ANSI ones lose letters
// outside the user's code page. A path of MAX_PATH characters or more is given as the full path
// after \\?\, the one form that Windows takes at any length.
std::wstring WidePath(std::string_view action, const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) {
        ThrowLastError(action, path);
    }
    // Room for the 8.3 name that a folder's path must leave.
    if (wide.size() < MAX_PATH - 12 || wide.starts_with(LR"(\\?\)")) {
        return wide;
    }
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        ThrowLastError(action, path);
    }
    full.resize(written);
    if (full.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

// Where the open `handle` really is, after every link and junction, or empty where the system
// cannot tell.
std::wstring FinalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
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
HANDLE OpenRegularFile(const Folder& folder, const std::string& path, DWORD access,
                       std::uint64_t& size, BY_HANDLE_FILE_INFORMATION* identity = nullptr,
                       DWORD quietError = 0) {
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
    folder.RequireInside(guard.Get(), "cannot open", path);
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

// A hidden name for a file that is to replace another in the same folder, short whatever the
// target's name.
std::string TemporaryName(const std::string& path) {
    return ".tunewright-" + RandomToken(path) + ".tmp";
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

}  // namespace

Folder::Folder(std::string_view path, std::string_view action, std::string_view subject)
    : prefix_(path), handle_(INVALID_HANDLE_VALUE) {
    if (!prefix_.empty() && FileNameStart(prefix_) != prefix_.size()) {
        prefix_ += '\\';
    }
    const std::string subjectText(subject);
    const std::wstring widePath = WidePath(action, prefix_.empty() ? std::string(".") : prefix_);
    // Deletion is not shared: while the folder is open it can be neither renamed nor removed,
    // so it cannot be swapped for a junction to another folder.
    handle_ =
        ::CreateFileW(widePath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        ThrowLastError(action, subjectText);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle_, &information)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle_);
        throw IoError(action, subjectText, SystemMessage(error));
    }
    identity_ = IdentityOf(information);
    finalPath_ = FinalPathOf(handle_);
    if (finalPath_.ends_with(L'\\')) {
        finalPath_.pop_back();  // a drive's root
    }
}

std::shared_ptr<const Folder> Folder::Make(std::string_view path) {
    const std::vector<std::size_t> ends = NameEnds(path);
    // The deepest folder on the way that exists. A link or junction there is followed when the
    // folder is opened at the end, as the user's path leads.
    std::size_t existing = ends.size();
    for (;;) {
        const std::string part = FirstNames(path, ends, existing);
        const DWORD attributes = ::GetFileAttributesW(WidePath("cannot open folder", part).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            break;
        }
        const DWORD error = ::GetLastError();
        if (existing == 0 || (attributes == INVALID_FILE_ATTRIBUTES &&
                              error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
            if (attributes != INVALID_FILE_ATTRIBUTES) {
                throw IoError("cannot open folder", part, "Not a folder");
            }
            ThrowLastError("cannot open folder", part);
        }
        --existing;
    }
    // Windows makes folders by their full path only: each is made, then checked to be a folder
    // that is no link, so that a link planted on the way is never followed to somewhere else.
    for (std::size_t index = existing; index < ends.size(); ++index) {
        const std::string made(path.substr(0, ends[index]));
        const std::wstring wideMade = WidePath("cannot create folder", made);
        if (::CreateDirectoryW(wideMade.c_str(), nullptr)) {
            continue;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            ThrowLastError("cannot create folder", made);
        }
        // Made meanwhile by another program, it is as good as made here if it is a folder.
        const DWORD attributes = ::GetFileAttributesW(wideMade.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            ThrowLastError("cannot create folder", made);
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            throw IoError("cannot create folder", made,
                          "the name is taken by a link, and no link is followed in the folders "
                          "being made");
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            throw IoError("cannot create folder", made, "the name is taken by a file");
        }
    }
    const std::string made(path);
    return std::make_shared<const Folder>(made, "cannot open folder", made);
}

Folder::~Folder() {
    ::CloseHandle(handle_);
}

std::size_t FolderCache::FoldersKept() {
    // Windows gives a process millions of handles: the bound only keeps the search short.
    return 512;
}

void Folder::RequireInside(NativeHandle handle, std::string_view action,
                           const std::string& path) const {
    if (finalPath_.empty()) {
        return;  // a file system that cannot tell where its files are
    }
    const std::wstring final = FinalPathOf(handle);
    const std::size_t length = finalPath_.size();
    const bool inside =
        final.size() > length + 1 && final[length] == L'\\' &&
        final.find(L'\\', length + 1) == std::wstring::npos &&
        ::CompareStringOrdinal(final.data(), static_cast<int>(length), finalPath_.data(),
                               static_cast<int>(length), TRUE) == CSTR_EQUAL;
    if (!inside) {
        throw IoError(action, path,
                      "the file is not in the folder it was looked for in: a folder on its path "
                      "was swapped meanwhile");
    }
}

SourceFile::SourceFile(std::string path) : path_(std::move(path)), handle_(INVALID_HANDLE_VALUE) {
    const std::shared_ptr<const Folder> folder = Folder::OfFile(path_, "cannot open");
    Open(*folder, NameInFolder(path_));
}

SourceFile::SourceFile(const Folder& folder, std::string path)
    : path_(std::move(path)), handle_(INVALID_HANDLE_VALUE) {
    Open(folder, NameInFolder(path_));
}

void SourceFile::Open(const Folder& folder, const std::string&) {
    std::uint64_t size = 0;
    BY_HANDLE_FILE_INFORMATION identity{};
    handle_ = OpenRegularFile(folder, path_, GENERIC_READ, size, &identity);
    SetSize(size);
    identity_ = IdentityOf(identity);
    permissions_ = (identity.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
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
    if (!::ReadFile(handle_, buffer_.data(), static_cast<DWORD>(TakeNextReadSize()), &count,
                    nullptr)) {
        ThrowLastError("cannot read", path_);
    }
    if (count == 0) {
        throw IoError("cannot read", path_, "read past end of file");
    }
    SetWindow(buffer_.data(), buffer_.data() + count);
}

void PreparedFile::Discard() noexcept {
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }
    if (!temporaryName_.empty()) {
        const InterruptCleanupHold hold;
        cleanup::RemoveTemporary(folder_->Handle(), temporaryName_,
                                 folder_->PathOf(temporaryName_));
        cleanup::ForgetTemporary(pendingSlot_);
        temporaryName_.clear();
    }
}

void PreparedFile::Flush() {
    if (!::FlushFileBuffers(handle_)) {
        ThrowLastError("cannot write", path_);
    }
}

// Windows has no small limit on open files: thousands of handles are an ordinary program's.
std::size_t OpenFilesToSpare() noexcept {
    return kPlentyOfFiles;
}

// Windows frees a replaced file without keeping the one who replaces it waiting.
struct ReplacedFiles::Closer {};

ReplacedFiles::ReplacedFiles(std::size_t mostWaiting) noexcept : mostWaiting_(mostWaiting) {}

ReplacedFiles::~ReplacedFiles() = default;

void ReplacedFiles::Release(NativeHandle handle) noexcept {
    ::CloseHandle(handle);
}

void PreparedFile::Commit(ReplacedFiles* replacedFiles) {
    static_cast<void>(replacedFiles);
    const std::wstring target = WidePath("cannot replace", path_);
    CloseChecked(std::exchange(handle_, INVALID_HANDLE_VALUE), path_);
    const std::wstring temporary = WidePath("cannot replace", folder_->PathOf(temporaryName_));
    const InterruptCleanupHold hold;
    // Replaces in one step: a reader sees the old file or the new one, never a part.
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ThrowLastError("cannot replace", path_);
    }
    temporaryName_.clear();
    cleanup::ForgetTemporary(pendingSlot_);
}

void FlushTogether(std::span<PreparedFile* const> files) {
    // Windows has no flush of a whole volume for a user: one per file.
    for (PreparedFile* file : files) {
        if (file->ReplacesExisting()) {
            file->Flush();
        }
    }
}

OutputFile::OutputFile(std::string path, std::uint32_t newFilePermissions)
    : folder_(Folder::OfFile(path, "cannot create")),
      name_(NameInFolder(path)),
      path_(std::move(path)),
      newPermissions_(newFilePermissions) {
    LookUp();
}

OutputFile::OutputFile(std::shared_ptr<const Folder> folder, std::string path,
                       std::uint32_t newFilePermissions)
    : folder_(std::move(folder)),
      name_(NameInFolder(path)),
      path_(std::move(path)),
      newPermissions_(newFilePermissions) {
    LookUp();
}

void OutputFile::LookUp() {
    const std::wstring widePath = WidePath("cannot create", path_);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            throw IoError("cannot create", path_, SystemMessage(error));
        }
        return;
    }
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
    identity_ = IdentityOf(information);
}

std::vector<std::uint8_t> OutputFile::ExistingStart(std::size_t count) const {
    if (kind_ != Kind::kRegular) {
        return {};
    }
    std::uint64_t size = 0;
    BY_HANDLE_FILE_INFORMATION information{};
    HandleGuard guard(OpenRegularFile(*folder_, path_, GENERIC_READ, size, &information));
    if (IdentityOf(information) != identity_) {
        throw IoError("cannot open", path_, "the name was given to another file meanwhile");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size)));
    DWORD read = 0;
    if (!bytes.empty() &&
        !::ReadFile(guard.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        ThrowLastError("cannot read", path_);
    }
    bytes.resize(read);
    CloseChecked(guard.Release(), path_);
    return bytes;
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

PreparedFile OutputFile::Prepare(const std::function<void(ReplacementWriter&)>& write) const {
    if (kind_ == Kind::kOther) {
        throw IoError("cannot replace", path_, otherKind_);
    }
    if (readOnly_) {
        throw IoError("cannot replace", path_, SystemMessage(ERROR_ACCESS_DENIED));
    }
    PreparedFile prepared(folder_, name_, path_, kind_ == Kind::kRegular, kind_ != Kind::kFree);
    for (int attempt = 0;; ++attempt) {
        prepared.temporaryName_ = TemporaryName(path_);
        const std::wstring temporary =
            WidePath("cannot create", folder_->PathOf(prepared.temporaryName_));
        const InterruptCleanupHold hold;
        prepared.pendingSlot_ = cleanup::NoteTemporary(folder_->Handle(), prepared.temporaryName_,
                                                       folder_->PathOf(prepared.temporaryName_));
        // Deletion shared, so that the clean-up can remove it while it is open.
        HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            prepared.handle_ = handle;
            break;
        }
        const DWORD error = ::GetLastError();
        cleanup::ForgetTemporary(prepared.pendingSlot_);
        prepared.temporaryName_.clear();
        if (error != ERROR_FILE_EXISTS || attempt == 100) {
            throw IoError("cannot create", path_, SystemMessage(error));
        }
    }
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

NamedOutput NamedOutput::Find(std::shared_ptr<const Folder> folder, const std::string& path) {
    // Devices are not named as outputs on Windows: NUL or CON as a file's name is refused by the
    // temporary file's own checks.
    NamedOutput output;
    output.folder = std::move(folder);
    output.path = path;
    return output;
}

OutputStream::~OutputStream() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_);
    }
}

bool OutputStream::IsStandardOutput() const noexcept {
    return false;
}

void OutputStream::Open() {
    throw IoError("cannot write", path_, SystemMessage(ERROR_NOT_SUPPORTED));
}

void OutputStream::Write(std::span<const std::uint8_t> bytes) {
    WriteAll(handle_, path_, bytes);
}

void OutputStream::Close() {
    CloseChecked(std::exchange(handle_, INVALID_HANDLE_VALUE), path_);
}

bool CreateNewFile(const Folder& folder, const std::string& path,
                   std::span<const std::uint8_t> bytes, std::uint32_t) {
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
        folder.RequireInside(guard.Get(), "cannot create", path);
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
    : path_(std::move(path)),
      folder_(Folder::OfFile(path_, "cannot open")),
      name_(NameInFolder(path_)),
      handle_(INVALID_HANDLE_VALUE),
      writeHandle_(INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    handle_ = OpenRegularFile(*folder_, path_, GENERIC_READ | GENERIC_WRITE, size_, &information,
                              ERROR_ACCESS_DENIED);
    writable_ = handle_ != INVALID_HANDLE_VALUE;
    if (!writable_) {
        // Refused for writing, most likely a read-only file: opened for reading and for its
        // attributes, and made writable only when it is written.
        handle_ = OpenRegularFile(*folder_, path_, GENERIC_READ | FILE_WRITE_ATTRIBUTES, size_,
                                  &information);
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
    {
        const InterruptCleanupHold hold;
        if (!SetAttributesOf(handle_, savedAttributes_ & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
            ThrowLastError("cannot open", path_);
        }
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
        const InterruptCleanupHold hold;
        changed_ = false;
        cleanup::ForgetChangedMode();
        SetAttributesOf(handle_, savedAttributes_);
    }
}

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

namespace {

// The console's events, as the signals that a window's first interrupt is told of.
BOOL WINAPI TakeConsoleEvent(DWORD event) {
    if (cleanup::TakeFirst(event == CTRL_C_EVENT ? SIGINT : SIGTERM)) {
        return TRUE;
    }
    cleanup::RunAndKeepHold();
    return FALSE;  // the system's own handler ends the process
}

}  // namespace

// The console's handler always runs on a thread of its own: that thread is the one that waits.
void InstallInterruptCleanup() {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(TakeConsoleEvent, TRUE); });
}

namespace cleanup {

void RemoveTemporary(NativeHandle, const std::string&, const std::string& path) noexcept {
    try {
        // The file was opened sharing deletion: it goes when its last handle is closed.
        ::DeleteFileW(WidePath("cannot remove", path).c_str());
    } catch (...) {
    }
}

void SetModeBack(NativeHandle file, std::uint32_t saved) noexcept {
    SetAttributesOf(file, saved);
}

Written WriteSome(NativeHandle handle, std::string_view text) noexcept {
    DWORD written = 0;
    const DWORD chunk = text.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(text.size());
    if (::WriteFile(handle, text.data(), chunk, &written, nullptr)) {
        return {written, 0, false};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) {
        return {0, EPIPE, true};
    }
    return {0, error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO, false};
}

void WriteWithoutWaiting(NativeHandle handle, std::string_view text) noexcept {
    // A pipe whose reader has stopped would keep the write waiting: written only when it can be
    // told not to wait.
    if (::GetFileType(handle) == FILE_TYPE_PIPE) {
        DWORD mode = PIPE_NOWAIT;
        if (!::SetNamedPipeHandleState(handle, &mode, nullptr, nullptr)) {
            return;
        }
    }
    while (!text.empty()) {
        const Written written = WriteSome(handle, text);
        if (written.error != 0 || written.count == 0) {
            return;
        }
        text.remove_prefix(written.count);
    }
}

void EndAs(int signal) noexcept {
    // A broken pipe ends the program with the status a POSIX shell shows for it.
    ::ExitProcess(signal == kBrokenPipe ? 141 : 128 + static_cast<UINT>(signal));
}

}  // namespace cleanup

}  // namespace tunewright
