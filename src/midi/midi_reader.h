// Reading a Standard MIDI File into a tune: the file parsed (type 0 and 1, ticks per quarter
// note), then its parts reduced to one note at a time on the tune's pitches and 8 ms units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/read_failure.h"
#include "midi/midi_parts.h"
#include "tune/tune.h"

namespace tunewright {

// Far larger than any song's MIDI file; a larger file is not read into memory at all.
inline constexpr std::uint64_t kLargestMidiFile = 8 * 1024 * 1024;

// The most notes, tempo changes and marks that reading keeps from one file. A song's MIDI file
// holds a few thousand notes, a whole symphony with every part some tens of thousands; a file
// within the size limit could hold millions (notes never turned off cost three bytes each),
// which reading and reducing would keep in hundreds of megabytes. A file with more is refused at
// the event past the bound, so that what reading keeps stays within a few megabytes.
inline constexpr std::size_t kMostMidiEvents = 200000;

// True when `bytes` begin with a valid header chunk: "MThd", length 6, type 0, 1 or 2. Such a
// source is read as MIDI whatever its name.
bool LooksLikeMidi(std::span<const std::uint8_t> bytes) noexcept;

// Which notes make the tune, and how.
struct MidiOptions {
    // One track (counted from 1 in file order) instead of the melody part (see ChooseMidiPart).
    std::optional<int> track;
    // One channel (1 to 16) instead of the melody part.
    std::optional<int> channel;
    // Every channel of every track but the percussion channel 10, instead of the melody part.
    bool allParts = false;
    // The tune from this many seconds after the file's start (as a player counts them), such as
    // where the chorus begins, instead of from its first note.
    std::optional<std::uint32_t> start;
    // Semitones to move every note by, instead of the octaves chosen to fit the most notes.
    std::optional<int> transpose;
    // Only the first seconds of the tune, counted from its first note (after `start`).
    std::optional<std::uint32_t> seconds;
    // The tune's title when the first track has no name, or one that says nothing of the song
    // ("control track", "Piano"): the file's name without extension.
    std::string fallbackTitle;
};

// What reading did to the notes besides reading them. The warnings say the same in words, one
// line each, for a user; the core never prints them.
struct MidiReport {
    // A file Tunewright wrote and nobody changed since: its entries were taken as they are.
    bool exact = false;
    // The part the default took, when it left other parts out.
    std::optional<MidiPart> part;
    // Semitones every note was moved by (transpose given, or whole octaves chosen).
    int shift = 0;
    // Notes still outside f4 to d8 after the shift, moved by octaves into it.
    std::size_t foldedNotes = 0;
    // The tune was cut after the last of the 2500 entries an RE file holds.
    bool cutAtEntries = false;
    // The silence before the first note, left out, in ms.
    std::uint64_t leadInMs = 0;
    // How long the chosen notes play in the file, from the first note on to the last note off
    // (a file of ours: from its start to its end), at most the seconds asked for; and how long
    // the tune plays, in ms. Within a unit of each other, unless the tune was cut at 2500 entries
    // or equal notes of one unit each left no time for the pauses between them.
    std::uint64_t fileLengthMs = 0;
    std::uint64_t tuneLengthMs = 0;
    std::vector<std::string> warnings;
};

// Reads the MIDI file `bytes` into `tune` with `options`: by default the part that carries the
// tune (ChooseMidiPart), or every part where none stands out; of the part, the highest note
// sounding at each moment. A file Tunewright wrote gives back its entries, name and code. Answers
// true with the tune and the report filled, or false with `failure` saying what is wrong:
// malformed bytes at their offset, a file of a kind not read (type 2, SMPTE time), options that
// do not fit the file, or no notes to take (without an offset).
bool ReadMidi(std::span<const std::uint8_t> bytes, const MidiOptions& options, Tune& tune,
              MidiReport& report, ReadFailure& failure);

// One channel of one track, as `show` lists it.
struct MidiChannelPart {
    int channel = 0;  // 1 to 16
    std::size_t notes = 0;
    int lowest = 0;  // MIDI notes 0 to 127
    int highest = 0;
    bool percussion = false;
};

struct MidiTrack {
    int number = 0;  // counted from 1
    std::string name;
    std::vector<MidiChannelPart> channels;  // those with notes, by channel
};

struct MidiDescription {
    int type = 0;  // 0 or 1
    int ticksPerQuarter = 0;
    bool ours = false;           // carries Tunewright's mark
    std::uint64_t lengthMs = 0;  // to the last event of the longest track
    std::vector<MidiTrack> tracks;
};

// Lists the tracks and channels of the MIDI file `bytes`. Answers false, with `failure` as
// ReadMidi gives it, for a file that does not read.
bool DescribeMidi(std::span<const std::uint8_t> bytes, MidiDescription& description,
                  ReadFailure& failure);

}  // namespace tunewright
