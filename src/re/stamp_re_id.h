// Renumbering an existing RE file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "re/stamp_re_bytes.h"

namespace tunewright {

// Writes `currentId` over the identifier field, the first four bytes, of the RE file at `path`,
// and leaves every other byte as it was. Only a file with the RE layout's frame is written: any
// other raises NotReFileError and is left untouched. The file is opened once and everything,
// the check included, goes through that open file. A read-only file is made writable for the
// write and read-only again afterwards, on every path out. Faults of the file system raise
// IoError. Answers the identifier the file held before.
std::int32_t StampReId(const std::string& path, std::int32_t currentId);

}  // namespace tunewright
