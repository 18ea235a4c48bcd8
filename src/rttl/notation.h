// The RTTL notation, written down once for the reader and the writer: note names, octaves,
// durations, and how a note and a tempo become a tune's pitch code and duration byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tune/tune.h"

namespace tunewright {

// The name of a note and its semitone index above c.
struct NoteName {
    char letter;
    bool sharp;
    int semitone;
};

inline constexpr int kSemitonesPerOctave = 12;

// Each semitone's own name first, in order, as the writer spells it; then the other names that
// read: "h" is the German name of b, and "e#" and "b#" (or "h#") read as they sound, f and the c
// above, so "b#5" is c6 and "b#8" is out of range.
inline constexpr NoteName kNoteNames[] = {
    {'c', false, 0},  {'c', true, 1},  {'d', false, 2}, {'d', true, 3},
    {'e', false, 4},  {'f', false, 5}, {'f', true, 6},  {'g', false, 7},
    {'g', true, 8},   {'a', false, 9}, {'a', true, 10}, {'b', false, 11},
    {'h', false, 11}, {'e', true, 5},  {'b', true, 12}, {'h', true, 12},
};

inline constexpr char kPauseLetter = 'p';

// The octaves a note may be in, given after its name or by the header's o= value.
inline constexpr std::int32_t kLowestOctave = 4;
inline constexpr std::int32_t kHighestOctave = 8;

// The durations a note may carry before its name: a whole note, a half, ... a 32nd.
inline constexpr std::array<std::uint32_t, 6> kStandardDurations = {1, 2, 4, 8, 16, 32};

// The pitch code of a note: its semitone index plus 12 per octave above the lowest, plus this.
inline constexpr int kPitchOffset = 114;

constexpr int PitchCode(int semitone, std::int32_t octave) noexcept {
    return semitone + kSemitonesPerOctave * (octave - kLowestOctave) + kPitchOffset;
}
// The semitone index and the octave of the note with pitch code `pitch` (not a pause).
constexpr int SemitoneOfPitch(int pitch) noexcept {
    return (pitch - kPitchOffset) % kSemitonesPerOctave;
}
constexpr std::int32_t OctaveOfPitch(int pitch) noexcept {
    return kLowestOctave + (pitch - kPitchOffset) / kSemitonesPerOctave;
}

// A note of duration E at tempo T lasts kPlainUnits / (T E) time units, truncated, and a dotted
// one kDottedUnits / (T E); the duration byte keeps the low 8 bits, and 0 becomes 1.
inline constexpr std::uint32_t kPlainUnits = 30000;
inline constexpr std::uint32_t kDottedUnits = 45000;

static_assert(PitchCode(5, kLowestOctave) == kLowestPitch &&
                  PitchCode(2, kHighestOctave) == kHighestPitch,
              "notes go from f4 up to d8");
static_assert(
    [] {
        for (int semitone = 0; semitone < kSemitonesPerOctave; ++semitone) {
            if (kNoteNames[semitone].semitone != semitone) {
                return false;
            }
        }
        return true;
    }(),
    "each semitone's own name comes first, in order");

}  // namespace tunewright
