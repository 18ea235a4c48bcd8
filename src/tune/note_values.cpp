/*
 * Finds the tempo and note values that reproduce a list of durations by trying each candidate
 * tempo. For one tempo, TempoValues works out the length of every value in kAllValues, and Nearest
 * picks the closest for a duration. ChooseNoteValues sums up the misses in a key whose fields
 * stand in order of importance, and the smallest key wins. The order of kAllValues settles ties
 * between values, so it is part of the result.
 */
#include "tune/note_values.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tunewright {

namespace {

// Kept as two integers so that UnitsOf can multiply everything out before its single division.
struct Fraction {
    std::uint64_t numerator;
    std::uint64_t denominator;
};

constexpr Fraction FractionOf(NoteModifier modifier) noexcept {
    switch (modifier) {
        case NoteModifier::kDotted:
            return {3, 2};
        case NoteModifier::kDoubleDotted:
            return {7, 4};
        case NoteModifier::kTriplet:
            return {2, 3};
        case NoteModifier::kPlain:
            break;
    }
    return {1, 1};
}

// Every value, in the order of preference for a length that several give: plain first, then
// dotted, double-dotted and triplet; longer before shorter.
constexpr std::array<NoteValue, 4 * (kShortestNoteValue + 1)> kAllValues = [] {
    // The modifier is the outer loop, so a value's index is 6 x modifier + duration, and Nearest
    // prefers the lower index.
    std::array<NoteValue, 4 * (kShortestNoteValue + 1)> values{};
    std::size_t i = 0;
    for (const NoteModifier modifier : {NoteModifier::kPlain, NoteModifier::kDotted,
                                        NoteModifier::kDoubleDotted, NoteModifier::kTriplet}) {
        for (std::uint8_t duration = 0; duration <= kShortestNoteValue; ++duration) {
            values[i++] = {duration, modifier};
        }
    }
    return values;
}();

// The operands are unsigned, so the smaller must be taken from the larger or the result would
// wrap.
std::uint64_t Distance(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

double TempoDistance(std::uint32_t tempo) noexcept {
    return std::fabs(std::log2(static_cast<double>(tempo) / 130.0));
}

// `tempo` must not be 0, as it is a divisor. The shift applies to the whole product: a dotted
// quarter at 125 is 30000 x 3 / (125 x 2 x 4) = 90 units.
std::uint64_t UnitsOf(NoteValue value, std::uint32_t tempo) noexcept {
    const Fraction fraction = FractionOf(value.modifier);
    const std::uint64_t units = kWholeNoteUnits * fraction.numerator /
                                (std::uint64_t{tempo} * fraction.denominator << value.duration);
    // Short values at high tempos truncate to 0: a 32nd triplet at 900 is 60000 / 86400. One unit
    // keeps the note audible in the count.
    return units == 0 ? 1 : units;
}

TempoValues::TempoValues(std::uint32_t tempo) noexcept {
    static_assert(std::tuple_size_v<decltype(units_)> == kAllValues.size());
    for (std::size_t i = 0; i < kAllValues.size(); ++i) {
        units_[i] = UnitsOf(kAllValues[i], tempo);
    }
}

// Nearest stops at a value that fits exactly, so a miss from it means that none does.
std::optional<NoteValue> TempoValues::Exact(std::uint64_t units) const noexcept {
    const NoteValueUnits nearest = Nearest(units);
    if (nearest.units != units) {
        return std::nullopt;
    }
    return nearest.value;
}

NoteValueUnits TempoValues::Nearest(std::uint64_t units) const noexcept {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < units_.size() && units_[nearest] != units; ++i) {
        // Strictly less, so that the earlier value keeps a tie: at tempo 125, 35 units lie 5 from
        // both the plain eighth (30) and the triplet quarter (40), and the eighth is taken.
        if (Distance(units_[i], units) < Distance(units_[nearest], units)) {
            nearest = i;
        }
    }
    return {kAllValues[nearest], units_[nearest]};
}

NoteValueChoice ChooseNoteValues(std::span<const std::uint32_t> durations,
                                 std::span<const std::uint32_t> tempos) {
    // The distinct durations, each with how many entries take it.
    std::vector<std::uint32_t> distinct(durations.begin(), durations.end());
    // Both std::unique and the binary searches below need sorted durations.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<std::size_t> counts(distinct.size(), 0);
    for (const std::uint32_t duration : durations) {
        ++counts[static_cast<std::size_t>(
            std::lower_bound(distinct.begin(), distinct.end(), duration) - distinct.begin())];
    }
    using Key = std::tuple<std::size_t, std::uint64_t, std::size_t, double, std::uint32_t>;
    // Needed beside `best`, whose initial key is all zeros and would otherwise beat every real
    // one.
    bool found = false;
    Key best{};
    std::uint32_t bestTempo = 0;
    std::vector<NoteValue> bestValues;
    std::vector<NoteValue> values(distinct.size());
    for (const std::uint32_t tempo : tempos) {
        const TempoValues lengths(tempo);
        std::size_t differing = 0;
        std::uint64_t error = 0;
        std::size_t modified = 0;
        for (std::size_t k = 0; k < distinct.size(); ++k) {
            const NoteValueUnits nearest = lengths.Nearest(distinct[k]);
            const std::uint64_t miss = Distance(nearest.units, distinct[k]);
            // Weighted by the count, so the totals are those of the full list: 60, 60 and 62 at
            // tempo 125 give one differing entry and an error of 2.
            differing += miss == 0 ? 0 : counts[k];
            error += miss * counts[k];
            modified += nearest.value.modifier == NoteModifier::kPlain ? 0 : counts[k];
            values[k] = nearest.value;
            // Misses only add up: a tempo that already misses more entries than the best one
            // cannot win.
            if (found && differing > std::get<0>(best)) {
                break;
            }
        }
        // The break above leaves only the inner loop, with `values` and the sums incomplete, so
        // the tempo is dropped here before they are used.
        if (found && differing > std::get<0>(best)) {
            continue;
        }
        // Tuples compare field by field from the left. With no durations the first three are 0 for
        // every tempo, and the one nearest 130 wins.
        const Key key{differing, error, modified, TempoDistance(tempo), tempo};
        if (!found || key < best) {
            found = true;
            best = key;
            bestTempo = tempo;
            bestValues = values;
        }
    }
    NoteValueChoice choice;
    choice.tempo = bestTempo;
    choice.differing = std::get<0>(best);
    if (found) {
        for (const std::uint32_t duration : durations) {
            // Every duration is present in `distinct`, so the search lands on its own slot, and
            // the values come out in the order of `durations`.
            choice.values.push_back(bestValues[static_cast<std::size_t>(
                std::lower_bound(distinct.begin(), distinct.end(), duration) - distinct.begin())]);
        }
    }
    return choice;
}

}  // namespace tunewright
