// The iMelody notation, written down once for the reader and the writer: the note letters, the
// octaves and how a note becomes a tune's pitch code.
#pragma once

#include <cstdint>

#include "tune/pitch.h"
#include "tune/tune.h"

namespace tunewright {

// A note without an octave prefix is in octave 4 ("*4"), whose a sounds at 880 Hz: RTTL's a5.
// Each octave is numbered one below RTTL's.
inline constexpr int kImelodyDefaultOctave = 4;
inline constexpr int kImelodyHighestOctave = 8;
inline constexpr std::uint32_t kImelodyDefaultBeat = 120;
// The BEATs that the format allows.
inline constexpr std::uint32_t kImelodyLowestBeat = 25;
inline constexpr std::uint32_t kImelodyHighestBeat = 900;

// The semitone above c of a note's letter, or -1 for another character.
constexpr int SemitoneOfLetter(char letter) noexcept {
    switch (letter) {
        case 'c':
            return 0;
        case 'd':
            return 2;
        case 'e':
            return 4;
        case 'f':
            return 5;
        case 'g':
            return 7;
        case 'a':
            return 9;
        case 'b':
            return 11;
        default:
            return -1;
    }
}

// The pitch code of the note `semitone` above c (from -1, c flat, to 12, b sharp) in `octave`;
// outside f4 to d8 for many notes.
constexpr int ImelodyPitch(int semitone, int octave) noexcept {
    return PitchCode(semitone, octave + 1);
}

static_assert(ImelodyPitch(9, kImelodyDefaultOctave) == 135, "*4a is RTTL's a5, pitch code 135");
static_assert(ImelodyPitch(5, 3) == kLowestPitch && ImelodyPitch(2, 7) == kHighestPitch,
              "a tune's notes go from *3f up to *7d");

}  // namespace tunewright
