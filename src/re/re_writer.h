// The RE layout: a head with the identifier, the length and the title, the note stream with its
// marks, the closing bytes and a fill to a multiple of four bytes. Numbers are big-endian.
#pragma once

#include <cstdint>

#include "files/memory_file.h"
#include "tune/tune.h"

namespace tunewright {

// Writes `tune` as a complete RE file carrying the identifier `currentId` into `output`, which
// must be empty, then patches the file's length into its head.
void WriteReFile(MemoryFile& output, const Tune& tune, std::int32_t currentId);

}  // namespace tunewright
