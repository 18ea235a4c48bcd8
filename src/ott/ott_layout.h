// The ringing tone's layout, written down once for the reader and the writer: the commands that
// open it, the fields of a basic song with their widths in bits, the instructions of a pattern,
// the 32 tempos, and how a note's duration becomes time units.
#pragma once

#include <array>
#include <cstdint>

#include "tune/note_values.h"
#include "tune/pitch.h"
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
// what lengthens or shortens it, as NoteModifier counts them (plain, dotted, double-dotted,
// triplet).
inline constexpr int kNoteValueBits = 4;
inline constexpr std::uint32_t kPauseValue = 0;
inline constexpr std::uint32_t kHighestNoteValue = 12;
inline constexpr int kDurationBits = 3;
inline constexpr std::uint32_t kShortestDuration = kShortestNoteValue;
inline constexpr int kSpecifierBits = 2;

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

// The tempo instruction gives one of the 32 standard tempos by its place in kStandardTempos.
inline constexpr int kTempoBits = 5;
inline constexpr const std::array<std::uint32_t, 32>& kTempos = kStandardTempos;
// A song starts at 63 beats a minute.
inline constexpr std::uint32_t kFirstTempoIndex = 8;

// Volume 0 to 15; read and left out.
inline constexpr int kVolumeBits = 4;

// The song ends with zero bits up to the next byte, then the command end, a zero byte.
inline constexpr int kCommandEndBits = 8;

// How long a note of `duration` (0 to 5) with `specifier` lasts at `tempo` beats a minute.
inline std::uint32_t NoteUnits(std::uint32_t tempo, std::uint32_t duration,
                               std::uint32_t specifier) noexcept {
    return static_cast<std::uint32_t>(UnitsOf(
        {static_cast<std::uint8_t>(duration), static_cast<NoteModifier>(specifier)}, tempo));
}

// The pitch code of note value `noteValue` (1 to 12, c to b) in `scale`.
constexpr int PitchOf(std::uint32_t noteValue, std::uint32_t scale) noexcept {
    return PitchCode(static_cast<int>(noteValue - 1),
                     kLowestScaleOctave + static_cast<std::int32_t>(scale));
}

// The highest pitch a scale holds: b7.
inline constexpr int kHighestOttPitch = PitchOf(kHighestNoteValue, 3);

static_assert(PitchOf(6, 0) == kLowestPitch, "f4 is the lowest note of a tune");
// The writer counts a note's scale from c4.
static_assert(PitchOf(1, 0) == kPitchOfC4, "scale 0 starts at c4");

}  // namespace tunewright::ott
