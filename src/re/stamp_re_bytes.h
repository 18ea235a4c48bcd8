// Renumbering an RE file held in memory, as StampReId renumbers one on disk.
#pragma once

#include <cstdint>
#include <span>

#include "common/read_failure.h"

namespace tunewright {

// Writes `currentId` over the identifier field of the RE file `file` and leaves every other
// byte as it was, answering true and the identifier it held in `previousId`. Only a file with
// the RE layout's frame is written, by the check StampReId makes: any other answers false, with
// `failure` saying what is wrong, and keeps every byte.
bool StampReBytes(std::span<std::uint8_t> file, std::int32_t currentId, std::int32_t& previousId,
                  ReadFailure& failure);

}  // namespace tunewright
