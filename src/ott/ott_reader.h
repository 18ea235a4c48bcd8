// Reading a Smart Messaging ringing tone (an .ott file) into a tune: the programming command,
// the sound command and a basic song, whose patterns are played in order with their loops.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/read_failure.h"
#include "files/byte_source.h"
#include "tune/tune.h"

namespace tunewright {

// Larger than any ringing tone the layout allows (255 patterns of 255 instructions of at most
// 12 bits each: about 98 KiB); a larger file is not read at all.
inline constexpr std::uint64_t kLargestOttFile = 128 * 1024;

// True when the file's first bytes (up to 64 given) and its size look like a ringing tone (the
// programming command, the sound command, a basic song); the table's probe calls this.
bool LooksLikeOtt(std::span<const std::uint8_t> head, std::uint64_t size) noexcept;

// Reads `source` from its current position to its end. True with `tune` filled (warnings, one
// line each, for what was changed or left out); false with `failure` saying why and where.
//
// Each pattern is played once and once more per loop, except the song's last one, whose loop
// value says how often a phone repeats the ringing: it is played once, with a warning unless the
// value is 0. A pattern that repeats for ever (15) is played once with a warning. Volume
// instructions are left out with a warning; notes below f4 (c4 to e4) are moved up an octave
// with a warning. A song that plays more than kMaxNoteEntries entries is cut after the last one
// that fits, with a warning. A failure gives the bit where the layout breaks.
bool ReadOtt(ByteSource& source, Tune& tune, std::vector<std::string>& warnings,
             ReadFailure& failure);

}  // namespace tunewright
