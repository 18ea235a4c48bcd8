// The tune of a file, whichever of the two kinds it is: an RE file (by its ".re" extension, in
// any case) or an RTTL source, read in memory without writing anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/read_failure.h"
#include "files/file.h"
#include "tune/tune.h"

namespace tunewright {

// True when `path`'s file name ends in ".re", in any case.
bool IsReFilePath(std::string_view path) noexcept;

// Reads the tune of `source`, open at its first byte, into `tune`: as an RE file when `reFile`,
// otherwise as an RTTL source. Answers as ReadTuneFile does; the source stays open.
bool ReadTune(SourceFile& source, bool reFile, Tune& tune, ReadFailure& failure);

// Reads every byte of the RE file `source`, open at its first byte, into `bytes`, after checking
// its size: a file larger than any RE file (kReMaxFileSize) answers false, with `failure` giving
// its size and the limit, before anything is read or held in memory. Whoever reads an RE file
// whole (show, the window's hover text, render) reads it through here.
bool ReadReFileBytes(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure);

// The same for the RE file at `path`; faults of the file system raise IoError.
bool ReadReFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                     ReadFailure& failure);

// Reads the tune at `path` into `tune`. Answers false, with `failure` saying why, when the file
// does not fit its kind; faults of the file system raise IoError.
bool ReadTuneFile(const std::string& path, Tune& tune, ReadFailure& failure);

}  // namespace tunewright
