// Paths as text: where the file name starts, which the log, the RE file's name and the
// temporary file beside it all need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tunewright {

#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "\\/:";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// The offset of the file name in `path`: just after its last separator, or 0 when it has none.
inline std::size_t FileNameStart(std::string_view path) noexcept {
    const std::size_t separator = path.find_last_of(kPathSeparators);
    return separator == std::string_view::npos ? 0 : separator + 1;
}

// The folder part of `path` with its separator: "/tunes/" for "/tunes/song.re" (on Windows
// "d:\tunes\" for "d:\tunes\song.re" and "d:" for the drive-relative "d:song.re"), empty for a
// bare name.
inline std::string_view FolderOf(std::string_view path) noexcept {
    return path.substr(0, FileNameStart(path));
}

// A hidden name beside `path` for the file that is to replace it, told apart from others by
// `token`: "/tunes/.tunewright-TOKEN.tmp" for "/tunes/song.re".
inline std::string TemporaryPathBeside(std::string_view path, std::string_view token) {
    std::string temporary(FolderOf(path));
    temporary += ".tunewright-";
    temporary += token;
    temporary += ".tmp";
    return temporary;
}

}  // namespace tunewright
