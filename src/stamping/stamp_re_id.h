// Renumbering an existing RE file.
#pragma once

#include <cstdint>
#include <string>

namespace tunewright {

// Writes `currentId` over the identifier field, the first four bytes, of the file at `path`,
// and leaves every other byte as it was. The file's content is not checked: any file has its
// first four bytes replaced, and a shorter one grows to four bytes. A read-only file is made
// writable for the call and read-only again afterwards, on every path out. Faults of the file
// system raise IoError. Answers the identifier the file held before.
std::int32_t StampReId(const std::string& path, std::int32_t currentId);

}  // namespace tunewright
