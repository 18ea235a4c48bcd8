// What several of the Windows file layer's files share: attributes, the system's reasons, wide
// paths and the opening of regular files. Private to src/files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/folder.h"

namespace tunewright {

// The attributes a program may set on a file; the others belong to the system.
inline constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                             FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                             FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Sets a file's attributes through an open handle; no attribute at all is asked for by its own
// name, since 0 would leave them unchanged.
bool SetAttributesOf(HANDLE handle, DWORD attributes) noexcept;

[[noreturn]] void ThrowLastError(std::string_view action, const std::string& path);

// The wide-character calls are the only ones that see every name: the ANSI ones lose letters
// outside the user's code page. A path of MAX_PATH characters or more is given as the full path
// after \\?\, the one form that Windows takes at any length.
std::wstring WidePath(std::string_view action, const std::string& path);

// Opens an existing file, sharing reading and writing with others, and accepts only a file on
// disk: a folder, a device such as NUL or CON, or a pipe is refused before anything is read.
// A refusal with `quietError` answers INVALID_HANDLE_VALUE instead of raising IoError.
HANDLE OpenRegularFile(const Folder& folder, const std::string& path, DWORD access,
                       std::uint64_t& size, BY_HANDLE_FILE_INFORMATION* identity = nullptr,
                       DWORD quietError = 0);

void WriteAll(HANDLE handle, const std::string& path, std::span<const std::uint8_t> bytes);

// How much of `size` bytes one ReadFile or WriteFile takes: at most 1 GiB, well within a DWORD.
inline DWORD ChunkOf(std::size_t size) noexcept {
    constexpr DWORD kMostAtOnce = DWORD{1} << 30;
    return size > kMostAtOnce ? kMostAtOnce : static_cast<DWORD>(size);
}

// Where a positioned ReadFile or WriteFile starts.
inline OVERLAPPED At(std::uint64_t offset) noexcept {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information);

}  // namespace tunewright
