// Paths as text: where the file name starts, which the log and the RE file's name both need.
#pragma once

#include <cstddef>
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

}  // namespace tunewright
