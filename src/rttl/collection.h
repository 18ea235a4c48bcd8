// A collection: RTTL tunes kept one a line in one text file, as they circulate. Splitting it
// gives each tune a source file of its own, named after its title.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_source.h"

namespace tunewright {

inline constexpr std::size_t kMaxStemLength = 40;
// The longest line of a collection that is taken for a tune: far more than any ringtone, and
// what one line may cost in memory.
inline constexpr std::size_t kMaxCollectionLine = 1024 * 1024;

// Reads the lines of a collection one at a time, as a stream: a collection of any size costs the
// memory of one line, at most `lineLimit` bytes. Each line keeps its line end ("\n" or "\r\n"),
// so a tune is written out byte for byte; the last line may have none.
class CollectionLines {
public:
    enum class Line { kRead, kTooLong, kEnd };

    CollectionLines(ByteSource& source, std::size_t lineLimit) noexcept
        : source_(source), lineLimit_(lineLimit) {}

    // Gives the next line and its number (from 1) and answers kRead; a line longer than the
    // limit is read past, not kept, and answers kTooLong with its number; kEnd after the last.
    Line Next(std::vector<std::uint8_t>& line, std::size_t& number);

private:
    ByteSource& source_;
    std::size_t lineLimit_;
    std::size_t number_ = 0;
};

// Whether the line holds nothing but its line end (or spaces and tabs), and is passed over.
bool IsBlankLine(std::span<const std::uint8_t> line) noexcept;

// Whether the line has the ':' that ends a title; a line without one is not a tune.
bool HasTitle(std::span<const std::uint8_t> line) noexcept;

// The file name, without extension, for the tune on `line`: its title with only ASCII letters,
// digits, spaces, '-' and '_' kept, spaces at either end dropped, at most 40 characters; "tune"
// when nothing is left. A name that Windows keeps for a device (CON, NUL, COM1, ...) gets a
// '_' after it, so the same collection splits into the same names everywhere.
std::string StemForTitle(std::span<const std::uint8_t> line);

// "STEM.txt" for the first try, then "STEM-2.txt", "STEM-3.txt", ...
std::string NumberedFileName(std::string_view stem, unsigned attempt);

}  // namespace tunewright
