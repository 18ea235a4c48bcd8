// Reading one RTTL ringtone: a title, three header values taken by position, then the notes.
#pragma once

#include <cstdint>
#include <string>

#include "common/read_failure.h"
#include "files/byte_source.h"
#include "tune/tune.h"

namespace tunewright {

// Reads `source` from its current position to its end into `tune`. Answers true with the tune
// filled, or false with `failure` saying what did not fit; the tune's contents are then
// meaningless. Read errors of the source pass through as IoError.
bool ReadRttl(ByteSource& source, Tune& tune, ReadFailure& failure);

}  // namespace tunewright
