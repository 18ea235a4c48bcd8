// Why a file's contents do not fit what a reader expects: an RTTL source that does not fit the
// notation, or a file that is not laid out as an RE file.
#pragma once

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
};

// "REASON at byte OFFSET", with " (line L, column C)" after it when the place lies on a later
// line than the first, "REASON at bit BIT (byte OFFSET)" for a failure with its bit, or the
// reason alone without an offset: the form shown to users.
std::string Describe(const ReadFailure& failure);

// A byte as a reason names it: "0x9B".
std::string Hex(std::uint8_t byte);

}  // namespace tunewright
