// The note values of the phone formats (a whole note to a 32nd, plain, dotted, double-dotted or
// triplet, at a tempo in beats a minute) and the search for the tempo and values that give a
// tune's durations back: the same for every format that writes such values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tunewright {

// How a note value's length is changed: x 3/2, x 7/4 or x 2/3.
enum class NoteModifier : std::uint8_t { kPlain, kDotted, kDoubleDotted, kTriplet };

// A note value: 0 is a whole note, 1 a half ... 5 a 32nd, with its modifier.
struct NoteValue {
    std::uint8_t duration = 2;
    NoteModifier modifier = NoteModifier::kPlain;

    friend bool operator==(const NoteValue&, const NoteValue&) = default;
};

inline constexpr std::uint8_t kShortestNoteValue = 5;

// A whole note at tempo 1 lasts this many time units, as an RTTL note of duration 1 does.
inline constexpr std::uint64_t kWholeNoteUnits = 30000;

// The tempos that every player knows, the only ones some formats can carry.
inline constexpr std::array<std::uint32_t, 32> kStandardTempos = {
    25,  28,  31,  35,  40,  45,  50,  56,  63,  70,  80,  90,  100, 112, 125, 140,
    160, 180, 200, 225, 250, 285, 320, 355, 400, 450, 500, 565, 635, 715, 800, 900};

// How far a tempo lies from 130 on a ratio scale. A tempo and its double give the same lengths
// with every value halved, so the lengths alone cannot tell them apart: of the two, the one
// between 92 and 184 is taken, where most tunes are written.
double TempoDistance(std::uint32_t tempo) noexcept;

// The time units that `value` lasts at `tempo` (at least 1): 30000 / (tempo x 2^duration), times
// the modifier's fraction, computed as one fraction and truncated once.
std::uint64_t UnitsOf(NoteValue value, std::uint32_t tempo) noexcept;

// A note value and the time units it lasts at some tempo.
struct NoteValueUnits {
    NoteValue value;
    std::uint64_t units = 0;
};

// What every note value lasts at one tempo, and the value that gives a length there: of those
// that give it alike, plain before dotted, double-dotted and triplet, longer before shorter.
class TempoValues {
public:
    explicit TempoValues(std::uint32_t tempo) noexcept;

    // The value that lasts exactly `units`, if one does.
    [[nodiscard]] std::optional<NoteValue> Exact(std::uint64_t units) const noexcept;
    // The value that lasts `units`, else the one that misses it by the fewest units.
    [[nodiscard]] NoteValueUnits Nearest(std::uint64_t units) const noexcept;

private:
    std::array<std::uint64_t, 4 * (kShortestNoteValue + 1)> units_{};
};

// The tempo and note values chosen for a list of durations.
struct NoteValueChoice {
    std::uint32_t tempo = 0;
    // One for each duration given: the value that gives it at `tempo`, else the closest.
    std::vector<NoteValue> values;
    // How many durations no value gives exactly at `tempo`.
    std::size_t differing = 0;
};

// Of `tempos`, the one at which the most `durations` (in time units) are given exactly by a note
// value; of those that give as many, the one that misses by the fewest units in all, then needs
// the fewest modified values (a dot, two dots, a triplet), then lies nearest 130 on a ratio scale
// (a tempo and its double give the same lengths with every value halved), then the lowest. Each
// duration takes a plain value where one gives it, else a dotted, a double-dotted, a triplet one.
// With no tempos, the choice holds tempo 0 and no values.
NoteValueChoice ChooseNoteValues(std::span<const std::uint32_t> durations,
                                 std::span<const std::uint32_t> tempos);

}  // namespace tunewright
