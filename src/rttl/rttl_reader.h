// Reading one RTTL ringtone: a title, three header values taken by position, then the notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/read_failure.h"
#include "files/byte_source.h"
#include "tune/tune.h"

namespace tunewright {

// How a source is read besides the notation's own rules.
struct RttlOptions {
    // Semitones every note is moved by before its range is checked, which is then made on the
    // moved notes, pauses exempt. Without it the notation's own check: the octave in force for
    // every note and pause, then the pitch.
    std::optional<std::int32_t> transpose;
};

// Reads `source` from its current position to its end into `tune`. Answers true with the tune
// filled, or false with `failure` saying what did not fit, and where; the tune's contents are
// then meaningless. The failure's hint says when the source is a collection (several tunes, one
// a line), and when a note out of range would fit, with the whole tune, once moved by whole
// octaves (the --transpose that does it), in words and as the failure's fittingTranspose and
// collectionTunes. Read errors of the source pass through as IoError.
bool ReadRttl(ByteSource& source, Tune& tune, ReadFailure& failure, const RttlOptions& options);
bool ReadRttl(ByteSource& source, Tune& tune, ReadFailure& failure);

}  // namespace tunewright
