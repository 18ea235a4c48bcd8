// The tune of a file, whichever format it is: the table's probe tells it (formats/formats.h),
// by its content first, then by its extension, else RTTL; read in memory without writing
// anything. The reading itself, once the bytes are in, is tune_bytes.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/tune_bytes.h"
#include "common/read_failure.h"
#include "files/file.h"
#include "formats/formats.h"
#include "tune/tune.h"

namespace tunewright {

// Reads the tune of `source`, open at its first byte, into `tune`, as the format the table's
// probe gives for its first bytes, its size and its name (ProbeFormat), with `midi`'s options
// or the default ones. A file larger than its format's limit is refused by its size with only
// the probe's bytes read. Answers as ReadTuneFile does; the source stays open.
bool ReadTune(SourceFile& source, Tune& tune, ReadFailure& failure, MidiReading* midi = nullptr,
              ReEntries entries = ReEntries::kHeard);

// ReadTune for writing the tune as `output`, a file of `kind` ("the RE file"): a source that
// is `output` itself, or reached through a link from it, would be lost, and answers false with
// `failure` saying so. `source` is closed either way.
bool ReadTuneToWrite(SourceFile& source, const OutputFile& output, std::string_view kind,
                     Tune& tune, ReadFailure& failure, MidiReading* midi,
                     ReEntries entries = ReEntries::kHeard);

// Reads every byte of `source`, open at its first byte, into `bytes`, when its format (by the
// probe) allows a file of its size; a larger file answers false, with `failure` saying so, only
// the probe's bytes read.
bool ReadWholeSource(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure);

// Reads every byte of the RE file `source`, open at its first byte, into `bytes`, after checking
// its size: a file larger than any RE file (kReMaxFileSize) answers false, with `failure` giving
// its size and the limit, before anything is read or held in memory.
bool ReadReFileBytes(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure);

// The same for the RE file at `path`; faults of the file system raise IoError.
bool ReadReFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                     ReadFailure& failure);

// Reads the tune at `path` into `tune`. Answers false, with `failure` saying why, when the file
// does not fit its format; faults of the file system raise IoError.
bool ReadTuneFile(const std::string& path, Tune& tune, ReadFailure& failure,
                  MidiReading* midi = nullptr, ReEntries entries = ReEntries::kHeard);

// The format that the probe gives the file at `path`, from its first bytes, its size and its
// name, as ReadTune would read it; faults of the file system raise IoError.
const FormatRow& FormatOfFile(const std::string& path);

}  // namespace tunewright
