// The note entries of an RE file's bytes, the marks between them set aside: what the renderer
// needs of an RE file.
#pragma once

#include <cstdint>
#include <span>

#include "common/types.h"
#include "conversion/rttl_reader.h"

namespace tunewright {

// Reads the name and the entries of the RE file `bytes` into `tune`. Answers false, with the
// reason and offset in `failure`, when the bytes do not hold a head, a note stream and its
// closing bytes.
bool ReadReEntries(std::span<const std::uint8_t> bytes, Tune& tune, ReadFailure& failure);

}  // namespace tunewright
