// The Windows helpers that several files of the layer share (files/win32_support.h), and the
// Windows side of files/file_support.h.
// rand_s, the system's own random numbers, is declared only on request.
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/win32_text.h"
#include "files/file_support.h"
#include "files/win32_support.h"

namespace tunewright {

// Carries the Windows calls that the file layer shares, turning their failures into IoError with
// the system's reason, save where a result or a quiet close reports otherwise. Opening goes
// through WidePath for the name, then checks the open handle step by step before the caller gets
// it.
bool SetAttributesOf(HANDLE handle, DWORD attributes) noexcept {
    FILE_BASIC_INFO information{};
    information.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &information, sizeof information) !=
           0;
}

[[noreturn]] void ThrowLastError(std::string_view action, const std::string& path) {
    // Read before anything else runs, since a later system call may replace it; callers likewise
    // make no call between the failure and this.
    const DWORD error = ::GetLastError();
    throw IoError(action, path, SystemMessage(error));
}

std::wstring WidePath(std::string_view action, const std::string& path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) {
        ThrowLastError(action, path);
    }
    // Room for the 8.3 name that a folder's path must leave.
    if (wide.size() < MAX_PATH - 12 || wide.starts_with(LR"(\\?\)")) {
        return wide;
    }
    // Asked with no buffer, the call answers the length including the final null; the second call
    // answers it without. A good result is therefore below `length`, and one that is not means the
    // path has outgrown the buffer in between.
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        ThrowLastError(action, path);
    }
    full.resize(written);
    // A share such as \\server\music becomes \\?\UNC\server\music, its two leading backslashes
    // dropped; C:\music becomes \\?\C:\music.
    if (full.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

void CloseQuietly(NativeHandle handle) noexcept {
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
    }
}

void CloseChecked(HANDLE handle, const std::string& path) {
    if (!::CloseHandle(handle)) {
        ThrowLastError("cannot close", path);
    }
}

HANDLE OpenRegularFile(const Folder& folder, const std::string& path, DWORD access,
                       std::uint64_t& size, BY_HANDLE_FILE_INFORMATION* identity,
                       DWORD quietError) {
    const std::wstring widePath = WidePath("cannot open", path);
    // Backup semantics let a folder open too, so that it is refused below with a clear reason
    // instead of a bare "access denied".
    HandleGuard guard(::CreateFileW(widePath.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (guard.Get() == INVALID_HANDLE_VALUE) {
        // Only a failure of the open itself can be quiet; the refusals further down raise IoError
        // whatever `quietError` is.
        if (quietError != 0 && ::GetLastError() == quietError) {
            return INVALID_HANDLE_VALUE;
        }
        ThrowLastError("cannot open", path);
    }
    ::SetLastError(NO_ERROR);
    const DWORD type = ::GetFileType(guard.Get());
    // FILE_TYPE_UNKNOWN is both a valid answer and the sign of failure. Only the last error tells
    // them apart, which is why it is cleared before the call.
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
    // Asked of the open handle rather than of the path, so the answer concerns the very file that
    // will be read.
    folder.RequireInside(guard.Get(), "cannot open", path);
    LARGE_INTEGER fileSize{};
    if (!::GetFileSizeEx(guard.Get(), &fileSize)) {
        ThrowLastError("cannot open", path);
    }
    // The outputs are set only once every check has passed; on a quiet refusal they keep what the
    // caller put there.
    size = static_cast<std::uint64_t>(fileSize.QuadPart);
    if (identity != nullptr) {
        *identity = information;
    }
    return guard.Release();
}

void WriteAll(HANDLE handle, const std::string& path, std::span<const std::uint8_t> bytes) {
    // A write may take less than it was offered, so the rest goes round again; 2.5 GiB needs at
    // least three rounds, of 1, 1 and 0.5 GiB. Empty input writes nothing.
    while (!bytes.empty()) {
        const DWORD chunk = ChunkOf(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            ThrowLastError("cannot write", path);
        }
        // A write that succeeds without taking a byte would repeat forever.
        if (written == 0) {
            throw IoError("cannot write", path, SystemMessage(ERROR_WRITE_FAULT));
        }
        bytes = bytes.subspan(written);
    }
}

std::string RandomToken(const std::string& path) {
    unsigned int high = 0;
    unsigned int low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
        throw IoError("cannot create", path, SystemMessage(ERROR_GEN_FAILURE));
    }
    // Sixteen hex digits and the final null. Zero padding keeps the length fixed: 0x1a and 0x2
    // give 0000001a00000002.
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", high, low);
    return text;
}

// Windows keeps no permission bits: a new file's are kept only to be reported as its source's.
std::uint32_t NewFilePermissions(std::uint32_t sourcePermissions) {
    return sourcePermissions;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    // The high half is widened before the shift, which would otherwise lose it: high 1 and low 2
    // give 0x100000002.
    return {information.dwVolumeSerialNumber,
            std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

}  // namespace tunewright
