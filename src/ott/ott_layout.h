// The ringing tone's layout, written down once for the reader and the writer: the commands that
// open it, the fields of a basic song with their widths in bits, the instructions of a pattern,
// the 32 tempos, and how a note's duration becomes time units.
#pragma once

#include <array>
#include <cstdint>

#include "tune/tune.h"

namespace tunewright::ott {

// The first byte counts the command parts that follow: the programming command and the sound
// command.
inline constexpr std::uint32_t kCommandParts = 2;
inline constexpr int kCommandPartsBits = 8;
// Seven bits each; the programming command is followed by zero bits up to the next byte.
inline constexpr int kCommandBits = 7;
inline constexpr std::uint32_t kProgrammingCommand = 0b0100101;
inline constexpr std::uint32_t kSoundCommand = 0b0011101;

inline constexpr int kSongTypeBits = 3;
inline constexpr std::uint32_t kBasicSong = 0b001;
inline constexpr std::uint32_t kTemporarySong = 0b010;

// The title: its length, then that many 8-bit characters.
inline constexpr int kTitleLengthBits = 4;
inline constexpr std::size_t kLongestTitle = 15;
inline constexpr int kCharacterBits = 8;

// The song: the number of patterns, then each pattern's header and instructions.
inline constexpr int kPatternCountBits = 8;
inline constexpr int kInstructionIdBits = 3;
inline constexpr int kPatternIdBits = 2;
inline constexpr int kLoopBits = 4;
inline constexpr int kInstructionCountBits = 8;
inline constexpr std::uint32_t kMostInstructions = 255;
inline constexpr std::uint32_t kMostPatterns = 255;
// A loop value of 15 repeats for ever.
inline constexpr std::uint32_t kLoopForEver = 15;

// The instruction ids; a pattern header begins with the id 0.
inline constexpr std::uint32_t kPatternHeader = 0b000;
inline constexpr std::uint32_t kNoteInstruction = 0b001;
inline constexpr std::uint32_t kScaleInstruction = 0b010;
inline constexpr std::uint32_t kStyleInstruction = 0b011;
inline constexpr std::uint32_t kTempoInstruction = 0b100;
inline constexpr std::uint32_t kVolumeInstruction = 0b101;

// A note: its value (0 a pause, 1 to 12 c to b), its duration (0 a full note to 5 a 32nd) and
// what lengthens or shortens it.
inline constexpr int kNoteValueBits = 4;
inline constexpr std::uint32_t kPauseValue = 0;
inline constexpr std::uint32_t kHighestNoteValue = 12;
inline constexpr int kDurationBits = 3;
inline constexpr std::uint32_t kShortestDuration = 5;
inline constexpr int kSpecifierBits = 2;
enum Specifier : std::uint32_t { kPlain = 0, kDotted = 1, kDoubleDotted = 2, kTriplet = 3 };

// Scales 0 to 3 hold octaves 4 to 7 (the scale of a 440 Hz a is RTTL's a4); a song starts in
// the scale of octave 5.
inline constexpr int kScaleBits = 2;
inline constexpr std::int32_t kLowestScaleOctave = 4;
inline constexpr std::int32_t kHighestScaleOctave = 7;
inline constexpr std::uint32_t kFirstScale = 1;

// Natural and continuous notes sound their whole length, staccato ones half of it; 3 is not a
// style. A song starts natural.
inline constexpr int kStyleBits = 2;
enum Style : std::uint32_t { kNatural = 0, kContinuous = 1, kStaccato = 2 };

inline constexpr int kTempoBits = 5;
inline constexpr std::array<std::uint32_t, 32> kTempos = {
    25,  28,  31,  35,  40,  45,  50,  56,  63,  70,  80,  90,  100, 112, 125, 140,
    160, 180, 200, 225, 250, 285, 320, 355, 400, 450, 500, 565, 635, 715, 800, 900};
// A song starts at 63 beats a minute.
inline constexpr std::uint32_t kFirstTempoIndex = 8;

// Volume 0 to 15; read and left out.
inline constexpr int kVolumeBits = 4;

// The song ends with zero bits up to the next byte, then the command end, a zero byte.
inline constexpr int kCommandEndBits = 8;

// How long a note of `duration` (0 to 5) with `specifier` lasts at `tempo` beats a minute: a
// full note is 30000 / tempo units, halved per duration step, × 3/2 dotted, × 7/4 double-dotted,
// × 2/3 triplet, as one fraction truncated once, and at least one unit.
constexpr std::uint32_t NoteUnits(std::uint32_t tempo, std::uint32_t duration,
                                  std::uint32_t specifier) noexcept {
    constexpr std::uint32_t kFullNoteUnits = 30000;
    constexpr std::uint32_t kNumerators[] = {1, 3, 7, 2};
    constexpr std::uint32_t kDenominators[] = {1, 2, 4, 3};
    const std::uint32_t units = kFullNoteUnits * kNumerators[specifier] /
                                (tempo * (1u << duration) * kDenominators[specifier]);
    return units == 0 ? 1 : units;
}

// Pitch codes as the tune model counts them: c4 would be 114, one more per semitone.
inline constexpr int kPitchOfC4 = 114;
inline constexpr int kSemitonesPerOctave = 12;

constexpr int PitchOf(std::uint32_t noteValue, std::uint32_t scale) noexcept {
    return kPitchOfC4 + static_cast<int>(noteValue - 1) +
           kSemitonesPerOctave * static_cast<int>(scale);
}

// The highest pitch a scale holds: b7.
inline constexpr int kHighestOttPitch = PitchOf(kHighestNoteValue, 3);

static_assert(PitchOf(6, 0) == kLowestPitch, "f4 is the lowest note of a tune");
static_assert(NoteUnits(120, 2, kPlain) == 62, "a quarter note at 120 lasts 62 units");
static_assert(NoteUnits(25, 0, kDoubleDotted) == 2100, "the longest note lasts 2100 units");

}  // namespace tunewright::ott
