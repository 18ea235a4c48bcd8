// The tune of a source already held in memory, whichever format it is, and the RE file it
// converts into: no file system is involved, so the page in the browser reads sources this way.
// The formats table's probe and rows tell and read the source, as ReadTune (tune_file.h) does
// for a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/read_failure.h"
#include "files/byte_source.h"
#include "formats/formats.h"
#include "re/stamp_re_bytes.h"  // StampReBytes: the page renumbers RE files in memory
#include "tune/tune.h"

namespace tunewright {

// "song" for "tunes/song.mid": the title of a MIDI file's tune when the file names none.
std::string_view NameWithoutExtension(std::string_view path) noexcept;

// How sources are read, and what reading the last source found. An RTTL source is moved by
// `options.transpose` as a MIDI file is.
struct MidiReading {
    // The part of a MIDI file taken and how it is moved; the title a file does not name is
    // always taken from the source's file name, whatever `options.fallbackTitle` says.
    MidiOptions options;
    // One line each (a MIDI file's tune moved by octaves, notes folded into range, the tune
    // cut; what another format's reader left out), for the user; empty after a source that
    // reading changed in no such way.
    std::vector<std::string> warnings;
    // The last source's format, and what its reader found beside the tune (an RE file's
    // identifier, the pause it left out, its marks); warnings are above.
    const FormatRow* format = nullptr;
    TuneRead found;
    // Whether a MIDI file's bytes, which its reader holds whole anyway, are kept in `midiBytes`
    // for a listing of its tracks (show).
    bool keepMidiBytes = false;
    std::vector<std::uint8_t> midiBytes;
};

// Which entries the tune of an RE file gets.
enum class ReEntries {
    // The file's own entries, as they play.
    kHeard,
    // With the pause that reading adds where the writer left one out (ReFileDetails), so that
    // the tune, written again in any format and converted back, gives the same RE file.
    kForWriting,
};

// Whether a source of `size` bytes is no larger than `format` reads; false, with `failure`
// giving the size and the limit, when it is larger.
bool FitsItsFormat(const FormatRow& format, std::uint64_t size, ReadFailure& failure);

// Forgets what `midi` found of the source before (when not null), and the failure of the source
// before: its place and its hint stay with it.
void StartReading(MidiReading* midi, ReadFailure& failure);

// Reads `source`, open at its first byte and found at `path`, with `format`'s reader into
// `tune`, with `midi`'s options or the default ones and `entries`; `midi` then holds what the
// reader found. The size was judged already (FitsItsFormat).
bool ReadAsFormat(const FormatRow& format, ByteSource& source, std::string_view path, Tune& tune,
                  ReadFailure& failure, MidiReading* midi, ReEntries entries);

// Reads the tune of the source `bytes`, named `path`, as ReadTune reads a file: as the format
// the table's probe gives for its first bytes, its size and its name, size limits included.
// Answers false, with `failure` saying why, when it does not fit its format.
bool ReadTuneBytes(std::span<const std::uint8_t> bytes, std::string_view path, Tune& tune,
                   ReadFailure& failure, MidiReading* midi = nullptr,
                   ReEntries entries = ReEntries::kHeard);

// Converts the source `bytes` (any format the table reads), named `path`, into the bytes of the
// RE file numbered `currentId` that ConvertRttlFile would write for it. Answers false, with
// `failure` saying why and `reFile` left empty, when the source does not fit its format.
bool ConvertSourceBytes(std::span<const std::uint8_t> bytes, std::string_view path,
                        std::int32_t currentId, std::vector<std::uint8_t>& reFile,
                        ReadFailure& failure, MidiReading* midi = nullptr);

// The source `bytes`, named `path`, written with the writer of `row` (one with `write`: not RE,
// not audio) as ExportTuneFile writes it, in `written`. Answers false, with `failure` saying why,
// when the source does not fit its format.
bool ExportSourceBytes(std::span<const std::uint8_t> bytes, std::string_view path,
                       const FormatRow& row, FormatBytes& written, ReadFailure& failure,
                       MidiReading* midi = nullptr);

}  // namespace tunewright
