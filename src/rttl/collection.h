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

// Tells, from a text's ':' and '=' bytes and its line ends alone, whether it is a collection:
// several lines that each hold a tune's title and header ("Name:d=4,o=5,b=140:", with a ':'
// after the title, three '=' and the ':' that ends the header), and how many tunes splitting
// it makes a file of (the lines with a ':', no longer than kMaxCollectionLine). The RTTL reader
// feeds it the bytes it passes, so that a source that fails can say that it is a collection.
class CollectionScanner {
public:
    void Colon() noexcept {
        headerEnded_ = headerEnded_ || (titled_ && equals_ >= 3);
        titled_ = true;
    }
    void Equals() noexcept {
        if (titled_) {
            ++equals_;
        }
    }
    // A line of `length` bytes, its line end included, has ended.
    void LineEnd(std::uint64_t length) noexcept;

    // Whether the line being read holds a title and a whole header so far.
    [[nodiscard]] bool LineHoldsHeader() const noexcept { return headerEnded_; }
    // After the last line's LineEnd (or with the last line unended when `length` is given, as
    // for LineEnd): the tunes splitting makes a file of, or 0 when fewer than two lines hold a
    // tune's header.
    [[nodiscard]] std::size_t Tunes() const noexcept;
    [[nodiscard]] std::size_t TunesWithLastLine(std::uint64_t length) const noexcept;

private:
    // The line being read: whether it has had a ':', the '=' since, and whether a ':' came
    // after three of them.
    bool titled_ = false;
    std::size_t equals_ = 0;
    bool headerEnded_ = false;
    std::size_t headerLines_ = 0;
    std::size_t titledLines_ = 0;
};

// Reads `source` to its end and answers the tunes of the collection it is (CollectionScanner),
// 0 when it is none: what "Split into N tunes" offers.
std::size_t CountCollectionTunes(ByteSource& source);

// What a failure's reason adds for a collection of `tunes` tunes.
std::string CollectionHint(std::size_t tunes);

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
