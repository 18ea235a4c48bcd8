// Where a batch's paths come from besides the arguments: a list file or standard input, read as
// the batch goes, so that a batch of any length costs one path's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"

namespace tunewright::cli {

// The longest path the system takes: bytes on Linux, UTF-16 units on Windows.
#ifdef _WIN32
inline constexpr std::size_t kPathLimit = 32767;
inline constexpr const char* kPathLimitUnit = "UTF-16 units";
#else
inline constexpr std::size_t kPathLimit = 4096;
inline constexpr const char* kPathLimitUnit = "bytes";
#endif

// What ends one path of a list.
enum class ListSeparator {
    kLineEnd,  // "\n", with a CR before it dropped; a NUL byte in a line is an error
    kNul,      // "\0", as find -print0 writes; a path may hold newlines
};

// The paths of a list, one a line (or one per NUL). Empty entries are skipped. A NUL byte in a
// line list and a path longer than kPathLimit stop the batch with an error naming the list and
// the line; the long line is never held whole.
class ListedPaths final : public tunewright::PathList {
public:
    ListedPaths(std::FILE* stream, std::string name, ListSeparator separator);

    bool Next(std::string& path) override;
    [[nodiscard]] bool MayWait() const override;

    // How many paths the list holds from where the batch started reading it, counted without
    // moving through it, when it is a regular file; nothing for a pipe or a terminal, which can
    // be read only once.
    [[nodiscard]] std::optional<std::size_t> CountAll() const;

private:
    // Reads one entry, without its separator, into `entry`; answers false at the end.
    bool ReadEntry(std::string& entry);
    bool Refill();
    [[noreturn]] void Stop(const std::string& what) const;

    std::FILE* stream_;
    std::string name_;
    char separator_;
    std::size_t entryNumber_ = 0;
    std::vector<char> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::int64_t startOffset_ = -1;  // where reading started; -1 when the stream cannot seek
};

// The paths given as arguments, then those of the list, if there is one.
class ChainedPathList final : public tunewright::PathList {
public:
    ChainedPathList(tunewright::PathList& first, tunewright::PathList* second) noexcept
        : first_(first), second_(second) {}

    bool Next(std::string& path) override;
    [[nodiscard]] bool MayWait() const override;

private:
    tunewright::PathList& first_;
    tunewright::PathList* second_;
    bool firstDone_ = false;
};

}  // namespace tunewright::cli
