// Reading one RTTL ringtone: a title, three header values taken by position, then the notes.
#pragma once

#include <cstdint>
#include <string>

#include "common/byte_source.h"
#include "common/types.h"

namespace tunewright {

// Why a source does not fit the notation, and where that showed: the byte offset, and for a
// place after a line end its line and column (both counted from 1; 0 when not given).
struct ReadFailure {
    std::string reason;
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

// "REASON at byte OFFSET", with " (line L, column C)" after it when the place lies on a later
// line than the first: the form shown to users.
std::string Describe(const ReadFailure& failure);

// Reads `source` from its current position to its end into `tune`. Answers true with the tune
// filled, or false with `failure` saying what did not fit; the tune's contents are then
// meaningless. Read errors of the source pass through as IoError.
bool ReadRttl(ByteSource& source, Tune& tune, ReadFailure& failure);

}  // namespace tunewright
