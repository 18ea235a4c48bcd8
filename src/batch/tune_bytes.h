// The tune of a source already held in memory, whichever kind it is, and the RE file it converts
// into: no file system is involved, so the page in the browser reads sources this way, and
// ReadTune (tune_file.h) does the same once a file's bytes are in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/read_failure.h"
#include "midi/midi_reader.h"
#include "tune/tune.h"

namespace tunewright {

// "song" for "tunes/song.mid": the title of a MIDI file's tune when the file names none.
std::string_view NameWithoutExtension(std::string_view path) noexcept;

// True when `path`'s file name ends in ".re", in any case.
bool IsReFilePath(std::string_view path) noexcept;

// How the sources that are MIDI files are read, and what reading the last source changed.
struct MidiReading {
    // The part taken and how it is moved; the title a file does not name is always taken from
    // the source's file name, whatever `options.fallbackTitle` says.
    MidiOptions options;
    // One line each (the tune moved by octaves, notes folded into range, the tune cut), for the
    // user; empty after any source that is not MIDI or that reading changed in no such way.
    std::vector<std::string> warnings;
};

// Which entries the tune of an RE file gets.
enum class ReEntries {
    // The file's own entries, as they play.
    kHeard,
    // With the pause that reading adds where the writer left one out (ReFileDetails), so that
    // the tune, written again in any format and converted back, gives the same RE file.
    kForWriting,
};

// Whether a source of `size` bytes, a MIDI file when `midi`, an RE file when not, is no larger
// than a file of its kind may be; false, with `failure` giving the size and the limit, when it
// is larger.
bool FitsItsKind(bool midi, std::uint64_t size, ReadFailure& failure);

// Reads the MIDI file `bytes`, found at `path`, with `midi`'s options or the default ones.
bool ReadMidiBytes(std::span<const std::uint8_t> bytes, std::string_view path, Tune& tune,
                   ReadFailure& failure, MidiReading* midi);

// Reads the RE file `bytes`, with `entries`.
bool ReadReBytes(std::span<const std::uint8_t> bytes, Tune& tune, ReadFailure& failure,
                 ReEntries entries);

// Reads the tune of the source `bytes`, named `path`, as ReadTune reads a file (size limits
// included): a MIDI file by its first bytes, otherwise an RE file when `reFile`, an RTTL source
// when not. Answers false, with `failure` saying why, when it does not fit its kind.
bool ReadTuneBytes(std::span<const std::uint8_t> bytes, std::string_view path, bool reFile,
                   Tune& tune, ReadFailure& failure, MidiReading* midi = nullptr,
                   ReEntries entries = ReEntries::kHeard);

// Converts the source `bytes` (RTTL or MIDI), named `path`, into the bytes of the RE file
// numbered `currentId` that ConvertRttlFile would write for it. Answers false, with `failure`
// saying why and `reFile` left empty, when the source does not fit its kind.
bool ConvertSourceBytes(std::span<const std::uint8_t> bytes, std::string_view path,
                        std::int32_t currentId, std::vector<std::uint8_t>& reFile,
                        ReadFailure& failure, MidiReading* midi = nullptr);

}  // namespace tunewright
