// The pitch codes of a tune's notes, the same for every format: one code a semitone, twelve an
// octave, with octaves numbered as in RTTL (a4 sounds at 440 Hz), and the semitones' names.
#pragma once

#include <cstdint>

namespace tunewright {

inline constexpr int kSemitonesPerOctave = 12;

// The pitch code that c4 would have; a tune's notes go from f4 (kLowestPitch) up.
inline constexpr int kPitchOfC4 = 114;

// The pitch code of the note `semitone` above c (0 to 11, or one further for a name such as
// "b#") in `octave`.
constexpr int PitchCode(int semitone, std::int32_t octave) noexcept {
    return kPitchOfC4 + semitone + kSemitonesPerOctave * (octave - 4);
}
// The semitone above c and the octave of the note with pitch code `pitch` (not a pause).
constexpr int SemitoneOfPitch(int pitch) noexcept {
    return (pitch - kPitchOfC4) % kSemitonesPerOctave;
}
constexpr std::int32_t OctaveOfPitch(int pitch) noexcept {
    return 4 + (pitch - kPitchOfC4) / kSemitonesPerOctave;
}

// A semitone as writers spell it: a letter, and whether it is sharp.
struct SemitoneName {
    char letter;
    bool sharp;
};
// The semitones above c, c to b.
inline constexpr SemitoneName kSemitoneNames[kSemitonesPerOctave] = {
    {'c', false}, {'c', true},  {'d', false}, {'d', true},  {'e', false}, {'f', false},
    {'f', true},  {'g', false}, {'g', true},  {'a', false}, {'a', true},  {'b', false},
};

static_assert(PitchCode(9, 4) == 123 && OctaveOfPitch(PitchCode(9, 4)) == 4 &&
                  SemitoneOfPitch(PitchCode(9, 4)) == 9,
              "a4 is pitch code 123");

}  // namespace tunewright
