/*
 * Converts between UTF-8 and UTF-16 by calling the same Win32 function twice: first to measure,
 * then to fill a string of that size. Malformed UTF-8 is refused, whereas bad UTF-16 is replaced.
 * System messages arrive as UTF-16 and leave through the same conversion.
 */
#include "common/win32_text.h"

#include <windows.h>

#include <climits>
#include <string>

namespace tunewright {

namespace {

// A message longer than an int can count is cut; none comes near that.
int LengthOf(std::size_t size) {
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

}  // namespace

bool WideFromUtf8(std::string_view text, std::wstring& wide) {
    wide.clear();
    // The API rejects a zero length, so empty text succeeds here without a call.
    if (text.empty()) {
        return true;
    }
    // No API call has failed yet, so the error code callers read is set by hand.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const int size = static_cast<int>(text.size());
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(length));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                                 length) == length;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = LengthOf(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string SystemMessage(std::uint32_t errorCode) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer and stores its address through the cast pointer; inserts
    // such as %1 stay unexpanded, as no arguments are given.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        return "Windows error " + std::to_string(errorCode);
    }
    std::wstring_view message(buffer, length);
    // Only the view shrinks: "Access is denied.\r\n" loses three characters.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.remove_suffix(1);
    }
    // The copy must precede LocalFree, because `message` still points into the buffer.
    std::string utf8 = Utf8FromWide(message);
    ::LocalFree(buffer);
    return utf8;
}

}  // namespace tunewright
