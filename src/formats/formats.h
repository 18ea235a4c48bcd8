// The table of formats: one row per format, with its names, its probe, its reader and its
// writer. Everything above the format rooms (batch/, the faces) finds a format here and nowhere
// else: one probe tells every file's format, one list names the extensions and the writers. A
// new format is one room (src/NAME/) and one row (formats.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/read_failure.h"
#include "files/byte_source.h"
#include "midi/midi_parts.h"   // the parts of a MIDI file and the one the default takes
#include "midi/midi_reader.h"  // MidiOptions and MIDI listings: the midi room's own
#include "re/re_reader.h"      // PlayingTimeMs, for what shows a tune
#include "sound/audio_export.h"
#include "tune/tune.h"

namespace tunewright {

// The most first bytes that a probe is given.
inline constexpr std::size_t kProbeBytes = 64;

// A probe's answer: how sure the file's first bytes make it of its format. A file that no row
// claims by content is read as its extension names, else as RTTL.
inline constexpr int kNotClaimed = 0;
inline constexpr int kClaimedLoosely = 50;  // a few bits that other binary files may hold too
inline constexpr int kClaimed = 100;        // a signature and a head that hold together

// What a reader may be told.
struct ReadOptions {
    // How a MIDI file becomes a tune; its fallbackTitle is the source's name without extension.
    MidiOptions midi;
};

// What reading a file found beside its tune.
struct TuneRead {
    // What reading changed or left out, one line each for the user (MIDI: the tune moved by
    // octaves, notes folded into range, the tune cut).
    std::vector<std::string> warnings;
    // The tune's last entry is a one-unit pause that stands for a pause the file left out (an
    // RE file read back), so that writing it again in any format gives the same RE file.
    bool pauseAdded = false;
    // An RE file's identifier.
    std::optional<std::int32_t> id;
    // An RE file's marks stand where WriteReFile puts them; when not, where the first differs.
    bool marksAsWritten = true;
    ReadFailure unexpectedMark;
};

// What a writer made: the bytes, and what of the tune they cannot carry.
struct FormatBytes {
    std::vector<std::uint8_t> bytes;
    // Entries that reading the bytes back gives differently, or not at all: 0 when exact.
    std::size_t differingEntries = 0;
    // Whether the bytes give the tune back otherwise than exactly (differing entries, a title
    // that no text of the format gives).
    bool inexact = false;
    std::vector<std::string> warnings;
};

// Which existing file beside its source a writer may replace.
enum class Replaceable {
    kNone,     // a file of a format without our mark: it may be the user's own
    kOurMidi,  // a MIDI file that carries Tunewright's mark
    kAudio,    // an audio file (RIFF/WAVE, fLaC or OggS at its start)
};

struct FormatRow {
    // The word on the command line (`export --to mid`), and the extension written, without
    // its dot.
    std::string_view name;
    // For people: "RTTL", "MIDI", "WAV audio".
    std::string_view description;
    // "an RE file": how a reason names a file of the format.
    std::string_view aFile;
    // The extensions that name a file of the format, the written one first, without their dot;
    // a file that no content claims is read as the format its extension names.
    std::span<const std::string_view> extensions;
    // The largest file read, judged by its size before anything past the probe's bytes is read:
    // a reader that holds the file in memory never holds more.
    std::uint64_t largestFile = 0;
    // The first bytes (at most kProbeBytes) and the size of a file: how sure they make it of this
    // format. Null for a format claimed by name alone (RTTL) or never read (audio).
    int (*probe)(std::span<const std::uint8_t> head, std::uint64_t size) noexcept = nullptr;
    // Reads `source`, open at its first byte, into `tune`; false with `failure` (its place in the
    // file) when it does not fit the format. Null for a format that is not read.
    bool (*read)(ByteSource& source, const ReadOptions& options, Tune& tune, TuneRead& read,
                 ReadFailure& failure) = nullptr;
    // The tune as the format's bytes; `pauseAdded` as TuneRead says. Null for the audio formats,
    // which are rendered (`audio`), and for RE, which convert writes with its identifier.
    FormatBytes (*write)(const Tune& tune, bool pauseAdded) = nullptr;
    // The audio formats: rendered and encoded.
    std::optional<AudioFormat> audio;
    // Whether the writer goes back into what it wrote, so that it cannot write to a pipe.
    bool writerNeedsSeek = false;
    Replaceable replaceable = Replaceable::kNone;
    // How many first bytes of an existing file tell whether it may be replaced.
    std::size_t existingBytesJudged = 0;

    [[nodiscard]] bool Reads() const noexcept { return read != nullptr; }
    [[nodiscard]] bool Writes() const noexcept { return write != nullptr || audio.has_value(); }
    // The extension written, with its dot: ".mid".
    [[nodiscard]] std::string Extension() const { return "." + std::string(name); }
};

// Every format, in the order offered: those read first (RTTL, RE, MIDI, ...), then the audio
// formats where this build writes audio.
std::span<const FormatRow> Formats() noexcept;

// The row of each format that is always there.
const FormatRow& RttlFormat() noexcept;
const FormatRow& ReFormat() noexcept;
const FormatRow& MidiFormat() noexcept;

// The row named `name` (as `--to` takes it, in any case), or null.
const FormatRow* FormatNamed(std::string_view name) noexcept;

// Whether this build writes audio files; where not, `--to wav` names a row it does not have.
bool WritesAudio() noexcept;
// The audio formats' names, whether or not this build writes them: "wav", "flac", "ogg".
bool IsAudioName(std::string_view name) noexcept;

// The format of the file at `path` whose first bytes are `head` (kProbeBytes, or all of a
// shorter file) and whose size is `size`: the row whose probe is surest, else the row whose
// extensions hold `path`'s extension (in any case), else RTTL.
const FormatRow& ProbeFormat(std::span<const std::uint8_t> head, std::uint64_t size,
                             std::string_view path) noexcept;

// The row whose extensions hold `path`'s extension, in any case, or null.
const FormatRow* FormatOfExtension(std::string_view path) noexcept;

// Whether the first bytes of an existing file, `existing`, make it one that `row`'s writer may
// replace beside its source; when not, the reason ("it is a MIDI file that Tunewright did not
// write").
std::optional<std::string> RefusalToReplace(const FormatRow& row,
                                            std::span<const std::uint8_t> existing);

}  // namespace tunewright
