// The parts of a MIDI file and the one that carries its tune: a part is a track, or one channel
// of a track that holds several. Names count first (a part called "Melody", "Right hand",
// "Soprano"), then what a melody looks like: one note at a time, higher than the other parts,
// in steps rather than leaps, with many notes. `show`, the window and the reader share this
// choice and its reasons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/read_failure.h"

namespace tunewright {

// The bytes of a track's name that count, for the choice and for a tune's name: far more than
// any name, so that a file's name of megabytes costs nothing.
inline constexpr std::size_t kLongestTrackName = 256;

// A file with more parts than this is no song: the default takes every part, and the parts are
// not listed, so that what the choice keeps stays small.
inline constexpr std::size_t kMostParts = 1024;

struct MidiPart {
    int track = 0;    // counted from 1
    int channel = 0;  // 1 to 16
    // The track holds notes on other channels too, so this part is the channel alone.
    bool sharesTrack = false;
    std::string name;  // the track's name, its first kLongestTrackName bytes as the file has them
    std::size_t notes = 0;
    int lowest = 0;  // MIDI notes 0 to 127
    int highest = 0;
    bool percussion = false;
    bool namedAsMelody = false;
    // How much the part looks like a melody, 0 to 1; 0 for percussion.
    double score = 0;
    // Why, in words: "named as a melody", "one note at a time, the highest part, in steps".
    std::string reason;
};

struct MidiPartChoice {
    std::vector<MidiPart> parts;  // by track, then channel
    // The part the default takes; none when no part stands out, and the default takes the
    // highest note of every part but the percussion.
    std::optional<std::size_t> chosen;
    // No part stood out among several: the default takes the highest note of them all.
    bool everyPart = false;
    // Why: the chosen part's reason, or why none was chosen.
    std::string reason;
};

// Lists, scores and chooses the parts of the MIDI file `bytes`. Answers false, with `failure` as
// ReadMidi gives it, for a file that does not read. A file Tunewright wrote has one part and no
// choice: its tune is taken as written.
bool ChooseMidiPart(std::span<const std::uint8_t> bytes, MidiPartChoice& choice,
                    ReadFailure& failure);

// "track 2 \"right\"", "track 1 \"Song\", channel 3": a part as a user finds it, its name quoted
// as `show` quotes names (printable ASCII as it is, other bytes as \xNN).
std::string PartLabel(const MidiPart& part);

// "c4" for the MIDI key 60: a note by its name, in the octaves a tune's notes are named in.
std::string MidiNoteName(int key);

// What reading says when the default took `part` and left other parts out: "the tune is track 2
// \"right\" alone (named as a melody)".
std::string PartTakenWarning(const MidiPart& part);

// Whether a track's name says that it carries the melody ("Melody", "Lead vocal", "RH",
// "Mano destra"): one table of words in several languages, matched as whole words.
bool NamedAsMelody(std::string_view name);

// Whether a first track's name says nothing of the song: "control track", "Track 1",
// "Untitled", "MIDI", "Sequence", a General MIDI instrument's name such as "Piano". One table.
bool GenericTrackName(std::string_view name);

namespace midi {

struct Score;

// The same for a score already parsed.
MidiPartChoice ChoosePart(const Score& score);

}  // namespace midi

}  // namespace tunewright
