// Reading an iMelody file (versions 1.0 and 1.2, the text ringtone of most phones of the 2000s)
// into a tune: its header lines, then the melody's notes, rests and repeat blocks on the tune's
// pitches and 8 ms units.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/read_failure.h"
#include "files/byte_source.h"
#include "tune/tune.h"

namespace tunewright {

// Far larger than any ringtone's iMelody file (a few hundred bytes to a few KiB); a larger file
// is refused before any of it is read.
inline constexpr std::uint64_t kLargestImelodyFile = 64 * 1024;

// True when the file's first bytes (up to 64 given) are an iMelody file: "BEGIN:IMELODY" after
// an optional UTF-8 BOM and white space, any case. The table's probe calls this.
bool LooksLikeImelody(std::span<const std::uint8_t> head) noexcept;

// Reads `source` from its current position to its end. True with `tune` filled (warnings, one
// line each, for what was left out or changed); false with `failure` (reason and byte offset,
// line and column as the RTTL reader gives them). Read errors of the source pass as IoError.
//
// The name comes from NAME as an RTTL title does. A note of duration d at BEAT b lasts
// 30000 / (b x 2^d) units, times the modifier's fraction; longer than 255 units it takes several
// entries of its pitch. Notes outside f4 to d8 move the whole tune by the octaves that fit the
// most of them, and the rest are moved by octaves into it. A melody longer than the 2500 entries
// of a tune is cut there, with a warning: repeat blocks make short files into long tunes.
bool ReadImelody(ByteSource& source, Tune& tune, std::vector<std::string>& warnings,
                 ReadFailure& failure);

// What a reading found beside the tune and its warnings.
struct ImelodyDetails {
    std::uint32_t beat = 0;  // the BEAT, 120 where the file gives none
    bool staccato = false;   // STYLE:S2
    bool cut = false;        // the melody was cut after the tune's last entry
};

bool ReadImelody(ByteSource& source, Tune& tune, std::vector<std::string>& warnings,
                 ReadFailure& failure, ImelodyDetails& details);

}  // namespace tunewright
