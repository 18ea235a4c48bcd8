// The RTTL notation, written down once for the reader and the writer: note names, octaves,
// durations, and how a note and a tempo become a tune's pitch code and duration byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tune/pitch.h"
#include "tune/tune.h"

namespace tunewright {

// The name of a note and its semitone index above c.
struct NoteName {
    char letter;
    bool sharp;
    int semitone;
};

// The names that read besides each semitone's own (kSemitoneNames, as the writer spells it):
// "h" is the German name of b, and "e#" and "b#" (or "h#") read as they sound, f and the c
// above, so "b#5" is c6 and "b#8" is out of range.
inline constexpr NoteName kOtherNoteNames[] = {
    {'h', false, 11},
    {'e', true, 5},
    {'b', true, 12},
    {'h', true, 12},
};

inline constexpr char kPauseLetter = 'p';

// The octaves a note may be in, given after its name or by the header's o= value.
inline constexpr std::int32_t kLowestOctave = 4;
inline constexpr std::int32_t kHighestOctave = 8;

// The durations a note may carry before its name: a whole note, a half, ... a 32nd.
inline constexpr std::array<std::uint32_t, 6> kStandardDurations = {1, 2, 4, 8, 16, 32};

// A note of duration E at tempo T lasts kPlainUnits / (T E) time units, truncated, and a dotted
// one kDottedUnits / (T E); the duration byte keeps the low 8 bits, and 0 becomes 1.
inline constexpr std::uint32_t kPlainUnits = 30000;
inline constexpr std::uint32_t kDottedUnits = 45000;

static_assert(PitchCode(5, kLowestOctave) == kLowestPitch &&
                  PitchCode(2, kHighestOctave) == kHighestPitch,
              "notes go from f4 up to d8");
// The reader counts a note's pitch code from c of the lowest octave.
static_assert(PitchCode(0, kLowestOctave) == kPitchOfC4, "the lowest octave's c is c4");

}  // namespace tunewright
