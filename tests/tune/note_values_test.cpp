#include "tune/note_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace tunewright {
namespace {

using enum NoteModifier;

TEST(UnitsOf, IsOneFractionTruncatedOnceAndAtLeastOne) {
    const struct {
        NoteValue value;
        std::uint32_t tempo;
        std::uint64_t units;
    } cases[] = {
        {{2, kPlain}, 120, 62},          // 62.5
        {{2, kDotted}, 120, 93},         // 93.75
        {{2, kDoubleDotted}, 120, 109},  // 109.375
        {{2, kTriplet}, 120, 41},        // 41.67
        {{0, kPlain}, 25, 1200},         // not cut at 255: that is the reader's business
        {{0, kDoubleDotted}, 25, 2100},
        {{3, kTriplet}, 100, 25},  // exactly 25: one fraction, not 37 x 2 / 3 = 24
        {{5, kPlain}, 900, 1},     // 1.04
        {{5, kTriplet}, 900, 1},   // 0.69, at least 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnitsOf(c.value, c.tempo), c.units)
            << int{c.value.duration} << " " << int(c.value.modifier) << " at " << c.tempo;
    }
}

TEST(ChooseNoteValues, FindsTheTempoAndValuesThatGiveEveryDuration) {
    // An RTTL tune at b=125: quarters (60), eighths (30) and a dotted half (180).
    const std::vector<std::uint32_t> durations = {60, 30, 180, 60};
    const NoteValueChoice choice = ChooseNoteValues(durations, kStandardTempos);
    EXPECT_EQ(choice.tempo, 125u);
    EXPECT_EQ(choice.differing, 0u);
    EXPECT_EQ(choice.values,
              (std::vector<NoteValue>{{2, kPlain}, {3, kPlain}, {1, kDotted}, {2, kPlain}}));
}

TEST(ChooseNoteValues, PrefersFewModifiedValuesThenATempoNear130) {
    // 62 and 31 are a quarter and an eighth at 120, a half and a quarter at 240 (and dotted or
    // triplet values elsewhere): the plain ones at the tempo nearer 130 are taken.
    std::vector<std::uint32_t> tempos;
    for (std::uint32_t tempo = 25; tempo <= 900; ++tempo) {
        tempos.push_back(tempo);
    }
    const NoteValueChoice choice = ChooseNoteValues(std::vector<std::uint32_t>{62, 31}, tempos);
    EXPECT_EQ(choice.differing, 0u);
    EXPECT_EQ(choice.values, (std::vector<NoteValue>{{2, kPlain}, {3, kPlain}}));
    EXPECT_EQ(choice.tempo, 120u);

    // 100 units are a dotted quarter at 112, nearer 130, but a plain quarter at 75, a plain half
    // at 149 and 150 and a whole note at 299 and 300: the half at 149 is taken.
    const NoteValueChoice plain = ChooseNoteValues(std::vector<std::uint32_t>{100}, tempos);
    EXPECT_EQ(plain.differing, 0u);
    EXPECT_EQ(plain.values, (std::vector<NoteValue>{{1, kPlain}}));
    EXPECT_EQ(plain.tempo, 149u);
    EXPECT_EQ(UnitsOf({2, kDotted}, 112), 100u);
}

TEST(ChooseNoteValues, GivesTheClosestWhereNoTempoGivesEveryDuration) {
    // No tempo gives 62 and 63 at once.
    const std::vector<std::uint32_t> durations = {62, 63, 62};
    const NoteValueChoice choice = ChooseNoteValues(durations, kStandardTempos);
    EXPECT_GT(choice.differing, 0u);
    ASSERT_EQ(choice.values.size(), durations.size());
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        const std::uint64_t units = UnitsOf(choice.values[i], choice.tempo);
        error += units > durations[i] ? units - durations[i] : durations[i] - units;
    }
    // No standard tempo misses by fewer units in all.
    for (const std::uint32_t tempo : kStandardTempos) {
        std::uint64_t best = 0;
        for (const std::uint32_t duration : durations) {
            std::uint64_t nearest = UINT64_MAX;
            for (std::uint8_t d = 0; d <= kShortestNoteValue; ++d) {
                for (const NoteModifier m : {kPlain, kDotted, kDoubleDotted, kTriplet}) {
                    const std::uint64_t units = UnitsOf({d, m}, tempo);
                    nearest =
                        std::min(nearest, units > duration ? units - duration : duration - units);
                }
            }
            best += nearest;
        }
        EXPECT_GE(best, error) << tempo;
    }
}

TEST(ChooseNoteValues, OfNoDurationsTakesTheTempoNearest130) {
    const NoteValueChoice choice = ChooseNoteValues({}, kStandardTempos);
    EXPECT_EQ(choice.tempo, 125u);
    EXPECT_TRUE(choice.values.empty());
}

}  // namespace
}  // namespace tunewright
