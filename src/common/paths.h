// Paths as text: where the file name starts, its extension, a folder joined to a name, which the
// log and the output files' names need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// The file name shown in the log: the part of the path after its last separator.
inline std::string_view LogName(std::string_view path) noexcept {
    return path.substr(FileNameStart(path));
}

// The folder part of `path` with its separator: "/tunes/" for "/tunes/song.re" (on Windows
// "d:\tunes\" for "d:\tunes\song.re" and "d:" for the drive-relative "d:song.re"), empty for a
// bare name.
inline std::string_view FolderOf(std::string_view path) noexcept {
    return path.substr(0, FileNameStart(path));
}

// Where the extension of `path`'s file name starts, at its dot, or the end of `path` when the
// name has none; a name that only starts with a dot, such as ".tune", has none.
inline std::size_t ExtensionStart(std::string_view path) noexcept {
    const std::size_t dot = path.rfind('.');
    return dot != std::string_view::npos && dot > FileNameStart(path) ? dot : path.size();
}

// The extension of `path`'s file name, without its dot: "txt" for "tunes/song.txt".
inline std::string_view ExtensionOf(std::string_view path) noexcept {
    const std::size_t start = ExtensionStart(path);
    return start == path.size() ? std::string_view() : path.substr(start + 1);
}

// `path` with its file name's extension replaced by `extension` (given with its dot, ".re"), or
// with `extension` added when the name has none.
inline std::string WithExtension(std::string_view path, std::string_view extension) {
    std::string result(path.substr(0, ExtensionStart(path)));
    result += extension;
    return result;
}

// `name` inside `folder`, with a separator between them unless `folder` is empty or already
// ends in one ("tunes" and "song.txt" give "tunes/song.txt"; on Windows "d:" gives the
// drive-relative "d:song.txt").
inline std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (FileNameStart(folder) != folder.size()) {
        path += '/';
    }
    path += name;
    return path;
}

// Where each name in the folder path `path` ends, in order, after its root (the leading
// separators; on Windows also a drive, "d:", or a server's share, "\\server\share"): 1, 4 and 6
// for "a//b/c/". `path.substr(0, end)` is the path of each folder on the way, as it was written.
inline std::vector<std::size_t> NameEnds(std::string_view path) {
    std::size_t next = 0;
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':') {
        next = 2;
    } else if (path.size() >= 2 && kPathSeparators.find(path[0]) != std::string_view::npos &&
               kPathSeparators.find(path[1]) != std::string_view::npos) {
        // A server and its share are no folders that could be made.
        for (int name = 0; name < 2 && next != std::string_view::npos; ++name) {
            next = path.find_first_not_of(kPathSeparators, next);
            next =
                next == std::string_view::npos ? next : path.find_first_of(kPathSeparators, next);
        }
        next = next == std::string_view::npos ? path.size() : next;
    }
#endif
    std::vector<std::size_t> ends;
    while ((next = path.find_first_not_of(kPathSeparators, next)) != std::string_view::npos) {
        next = path.find_first_of(kPathSeparators, next);
        if (next == std::string_view::npos) {
            next = path.size();
        }
        ends.push_back(next);
    }
    return ends;
}

// The path of the folder of the first `count` names of `path`, whose names end at `ends`
// (NameEnds), as it was written: its root, or the current folder ("."), for none.
inline std::string FirstNames(std::string_view path, const std::vector<std::size_t>& ends,
                              std::size_t count) {
    const std::size_t end = count > 0      ? ends[count - 1]
                            : ends.empty() ? path.size()
                                           : FileNameStart(path.substr(0, ends[0]));
    return end == 0 ? std::string(".") : std::string(path.substr(0, end));
}

}  // namespace tunewright
