// The tune of a file, whichever kind it is: a MIDI file (by its first bytes, whatever its name),
// an RE file (by its ".re" extension, in any case) or an RTTL source, read in memory without
// writing anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/tune_bytes.h"
#include "common/read_failure.h"
#include "files/file.h"
#include "tune/tune.h"

namespace tunewright {

// Reads the tune of `source`, open at its first byte, into `tune`: as a MIDI file when it starts
// with a MIDI header chunk (LooksLikeMidi), with `midi`'s options or the default ones;
// otherwise as an RE file, with `entries`, when `reFile`, and as an RTTL source when not. Answers
// as ReadTuneFile does; the source stays open.
bool ReadTune(SourceFile& source, bool reFile, Tune& tune, ReadFailure& failure,
              MidiReading* midi = nullptr, ReEntries entries = ReEntries::kHeard);

// ReadTune for writing the tune as `output`, a file of `kind` ("the RE file"): a source that
// is `output` itself, or reached through a link from it, would be lost, and answers false with
// `failure` saying so. `source` is closed either way.
bool ReadTuneToWrite(SourceFile& source, const OutputFile& output, std::string_view kind,
                     bool reFile, Tune& tune, ReadFailure& failure, MidiReading* midi,
                     ReEntries entries = ReEntries::kHeard);

// Reads every byte of `source`, open at its first byte, into `bytes`: a MIDI file (by its first
// bytes) of up to kLargestMidiFile bytes, or an RE file of up to kReMaxFileSize. A larger file
// answers false, with `failure` saying so, only its first bytes read.
bool ReadWholeSource(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure);

// Reads every byte of the RE file `source`, open at its first byte, into `bytes`, after checking
// its size: a file larger than any RE file (kReMaxFileSize) answers false, with `failure` giving
// its size and the limit, before anything is read or held in memory. Whoever reads a file taken
// for an RE file whole (the window's hover text) reads it through here; ReadTune and
// ReadWholeSource hold an RE file to the same limit.
bool ReadReFileBytes(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure);

// The same for the RE file at `path`; faults of the file system raise IoError.
bool ReadReFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                     ReadFailure& failure);

// Reads the tune at `path` into `tune`. Answers false, with `failure` saying why, when the file
// does not fit its kind; faults of the file system raise IoError.
bool ReadTuneFile(const std::string& path, Tune& tune, ReadFailure& failure,
                  MidiReading* midi = nullptr, ReEntries entries = ReEntries::kHeard);

}  // namespace tunewright
