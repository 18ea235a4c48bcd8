// Why a file's contents do not fit what a reader expects: an RTTL source that does not fit the
// notation, or a file that is not laid out as an RE file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tunewright {

// What is wrong, and where that showed: the byte offset, and for a place after a line end of a
// text its line and column (both counted from 1; 0 when not given). No offset for a failure that
// no byte of the file causes (the RE file would replace its own source). A reader of a layout
// packed in bits gives the bit too, counted from the file's first bit; `offset` is then the byte
// that holds it.
struct ReadFailure {
    std::string reason;
    std::optional<std::uint64_t> offset = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::optional<std::uint64_t> bit;
    // What the file is or what would make it read, said after the place ("it holds 3 tunes, one
    // a line: ..."); empty when there is nothing to add.
    std::string hint;
    // What the hint offers, for a face that makes it an action ("Convert moved up an octave",
    // "Split into 3 tunes and convert..."): the --transpose that fits the whole tune, and the
    // tunes of the collection that the file is (0 when it is none).
    std::optional<std::int32_t> fittingTranspose;
    std::size_t collectionTunes = 0;
};

// "REASON at byte OFFSET", with " (line L, column C)" after it when the place lies on a later
// line than the first, "REASON at bit BIT (byte OFFSET)" for a failure with its bit, or the
// reason alone without an offset; then "; HINT" when there is one: the form shown to users.
std::string Describe(const ReadFailure& failure);

// A byte as a reason names it: "0x9B".
std::string Hex(std::uint8_t byte);

}  // namespace tunewright
