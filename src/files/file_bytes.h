// A whole file in memory, for the commands that look at a file as one piece (an RE file, a
// collection of tunes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tunewright {

// Reads every byte of the regular file `path` through one descriptor. Faults of the file system
// (a missing file, a folder, a read error) raise IoError naming the file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

}  // namespace tunewright
