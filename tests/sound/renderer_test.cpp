// The renderer measured: lengths to the sample, pitches to 0.5 %, silent pauses, no clicks.
#include "sound/renderer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "sound/measure.h"

namespace tunewright {
namespace {

using testing::PeakOf;
using testing::ZeroCrossingFrequency;

std::vector<std::int16_t> RenderAll(std::span<const NoteEntry> entries, RenderOptions options,
                                    std::size_t blockSize = 4096) {
    ToneRenderer renderer(entries, options);
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> block(blockSize);
    for (std::size_t count = renderer.Render(block); count > 0; count = renderer.Render(block)) {
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<long>(count));
    }
    return samples;
}

// The first sample of every entry and the end of the last, from the durations and the rate,
// computed here in exact rational arithmetic: units × rate / 125, to the nearest sample.
std::vector<std::size_t> Boundaries(std::span<const NoteEntry> entries, int rate) {
    std::vector<std::size_t> boundaries{0};
    std::uint64_t units = 0;
    for (const NoteEntry& entry : entries) {
        units += entry.duration;
        const double exact = static_cast<double>(units) * rate / 125.0;
        boundaries.push_back(static_cast<std::size_t>(std::floor(exact + 0.5)));
    }
    return boundaries;
}

// Durations chosen so that at most rates a unit is not a whole number of samples.
const std::vector<NoteEntry> kMixedTune = {
    {126, 37}, {64, 1}, {126, 37}, {135, 13}, {164, 255}, {64, 3}, {119, 1}, {140, 62},
};

TEST(Renderer, LengthIsTheSumOfTheDurationsToTheSampleAtEveryRate) {
    for (const int rate : {8000, 11025, 22050, 44100, 48000, 88200, 96000}) {
        SCOPED_TRACE(rate);
        const std::vector<std::int16_t> samples = RenderAll(kMixedTune, {Wave::kSquare, rate});
        const std::uint64_t units = std::accumulate(
            kMixedTune.begin(), kMixedTune.end(), std::uint64_t{0},
            [](std::uint64_t sum, const NoteEntry& entry) { return sum + entry.duration; });
        const double exact = static_cast<double>(units) * 0.008 * rate;
        EXPECT_LE(std::abs(static_cast<double>(samples.size()) - exact), 1.0);
        EXPECT_EQ(ToneRenderer(kMixedTune, {Wave::kSquare, rate}).TotalSamples(), samples.size());
    }
}

TEST(Renderer, BlocksOfAnySizeGiveTheSameSamples) {
    const std::vector<std::int16_t> whole = RenderAll(kMixedTune, {}, 1 << 20);
    for (const std::size_t blockSize : {1u, 7u, 441u, 4096u}) {
        SCOPED_TRACE(blockSize);
        EXPECT_EQ(RenderAll(kMixedTune, {}, blockSize), whole);
    }

    ToneRenderer renderer(kMixedTune, {});
    std::vector<std::int16_t> block(1000);
    while (renderer.Render(block) > 0) {
    }
    EXPECT_EQ(renderer.SamplesDone(), whole.size());
    renderer.Rewind();
    std::vector<std::int16_t> again(whole.size());
    EXPECT_EQ(renderer.Render(again), whole.size());
    EXPECT_EQ(again, whole);
}

TEST(Renderer, AnEmptyTuneIsNoSamples) {
    ToneRenderer renderer({}, {});
    std::vector<std::int16_t> block(16);
    EXPECT_EQ(renderer.TotalSamples(), 0u);
    EXPECT_EQ(renderer.Render(block), 0u);
}

TEST(Renderer, EveryPitchSoundsAtItsFrequencyInBothWaves) {
    constexpr int kRate = kDefaultSampleRate;
    for (const Wave wave : {Wave::kSquare, Wave::kSine}) {
        for (int pitch = kLowestPitch; pitch <= kHighestPitch; ++pitch) {
            SCOPED_TRACE(::testing::Message()
                         << "pitch " << pitch << " sine " << (wave == Wave::kSine));
            const NoteEntry note{static_cast<std::uint8_t>(pitch), 50};  // 0.4 s
            const std::vector<std::int16_t> samples = RenderAll({&note, 1}, {wave, kRate});
            // The middle half: the attack and the release are well outside it.
            const std::span<const std::int16_t> middle =
                std::span(samples).subspan(samples.size() / 4, samples.size() / 2);
            const double expected = 880.0 * std::exp2((pitch - 135) / 12.0);
            const std::optional<double> measured = ZeroCrossingFrequency(middle, kRate);
            ASSERT_TRUE(measured.has_value());
            EXPECT_NEAR(*measured, expected, expected * 0.005);
        }
    }
}

TEST(Renderer, NamedPitchesSoundWhereTheScaleHasThem) {
    EXPECT_DOUBLE_EQ(PitchFrequency(135), 880.0);         // a of octave 5
    EXPECT_NEAR(PitchFrequency(126), 523.2511, 0.0001);   // c of octave 5
    EXPECT_NEAR(PitchFrequency(123), 440.0, 0.0000001);   // a of octave 4
    EXPECT_NEAR(PitchFrequency(147), 1760.0, 0.0000001);  // a of octave 6
}

TEST(Renderer, PausesAreSilentAndNotesAreNot) {
    for (const Wave wave : {Wave::kSquare, Wave::kSine}) {
        const std::vector<std::int16_t> samples = RenderAll(kMixedTune, {wave});
        const std::vector<std::size_t> boundaries = Boundaries(kMixedTune, kDefaultSampleRate);
        ASSERT_EQ(boundaries.back(), samples.size());
        for (std::size_t i = 0; i < kMixedTune.size(); ++i) {
            SCOPED_TRACE(i);
            const auto note =
                std::span(samples).subspan(boundaries[i], boundaries[i + 1] - boundaries[i]);
            if (kMixedTune[i].pitch == kPausePitch) {
                EXPECT_EQ(PeakOf(note), 0);
            } else {
                EXPECT_GT(PeakOf(note), kToneAmplitude * 9 / 10);
                EXPECT_LE(PeakOf(note), kToneAmplitude);
            }
        }
    }
}

// A click is a step: at the start and the end of a note, a sample may lie no further from
// silence than the 3 ms ramp allows at that distance from the edge, and each note starts at
// phase zero, rising first.
TEST(Renderer, NotesFadeInAndOutFromPhaseZero) {
    for (const int rate : {8000, 44100, 96000}) {
        for (const Wave wave : {Wave::kSquare, Wave::kSine}) {
            SCOPED_TRACE(::testing::Message() << rate << " sine " << (wave == Wave::kSine));
            const std::vector<std::int16_t> samples = RenderAll(kMixedTune, {wave, rate});
            const std::vector<std::size_t> boundaries = Boundaries(kMixedTune, rate);
            const double ramp = rate * 0.003;
            for (std::size_t i = 0; i < kMixedTune.size(); ++i) {
                if (kMixedTune[i].pitch == kPausePitch) {
                    continue;
                }
                const std::size_t start = boundaries[i];
                const std::size_t end = boundaries[i + 1];
                for (std::size_t k = 0; k < end - start; ++k) {
                    const double edge = static_cast<double>(std::min(k, end - start - 1 - k));
                    const double allowed = kToneAmplitude * std::min(1.0, edge / (ramp - 1)) + 1;
                    ASSERT_LE(std::abs(samples[start + k]), allowed) << "note " << i << " at " << k;
                }
                // Rising from zero: the first quarter cycle is never below silence.
                const auto quarter =
                    static_cast<std::size_t>(rate / PitchFrequency(kMixedTune[i].pitch) / 4);
                if (quarter < 2) {
                    continue;  // above half the rate: no quarter cycle to look at
                }
                for (std::size_t k = 0; k < quarter; ++k) {
                    ASSERT_GE(samples[start + k], 0) << "note " << i << " at " << k;
                }
                EXPECT_GT(samples[start + quarter], 0) << "note " << i;
            }
        }
    }
}

TEST(Renderer, ANoteRepeatedAfterAPauseStartsAgainAtPhaseZero) {
    // Two notes of one pitch with the one-unit pause between them: the second is a copy of the
    // first, not the first's wave carried on.
    const std::vector<NoteEntry> repeated = {{130, 20}, {64, 1}, {130, 20}};
    for (const Wave wave : {Wave::kSquare, Wave::kSine}) {
        const std::vector<std::int16_t> samples = RenderAll(repeated, {wave});
        const std::vector<std::size_t> at = Boundaries(repeated, kDefaultSampleRate);
        ASSERT_EQ(at[1] - at[0], at[3] - at[2]);
        EXPECT_TRUE(std::equal(samples.begin() + static_cast<long>(at[0]),
                               samples.begin() + static_cast<long>(at[1]),
                               samples.begin() + static_cast<long>(at[2])));
        EXPECT_EQ(PeakOf(std::span(samples).subspan(at[1], at[2] - at[1])), 0);
    }
}

// A note longer than one entry holds is written as entries of one pitch with no pause between
// them: it plays as one sound, whatever the split, with no fade and no new phase at the joins.
TEST(Renderer, EntriesOfOnePitchInARowAreOneSound) {
    const std::vector<NoteEntry> thirds = {{130, 255}, {130, 255}, {130, 255}};
    const std::vector<NoteEntry> uneven = {{130, 100}, {130, 255}, {130, 255}, {130, 155}};
    for (const int rate : {8000, 44100}) {
        for (const Wave wave : {Wave::kSquare, Wave::kSine}) {
            SCOPED_TRACE(::testing::Message() << rate << " sine " << (wave == Wave::kSine));
            const std::vector<std::int16_t> samples = RenderAll(thirds, {wave, rate});
            EXPECT_EQ(RenderAll(uneven, {wave, rate}), samples);
            // Loud on both sides of every join: a fade would fall to silence there.
            const auto window = static_cast<std::size_t>(rate * 0.003) + 2;
            for (const std::size_t join : Boundaries(thirds, rate)) {
                if (join == 0 || join == samples.size()) {
                    continue;
                }
                EXPECT_GT(PeakOf(std::span(samples).subspan(join - window, window)),
                          kToneAmplitude * 9 / 10);
                EXPECT_GT(PeakOf(std::span(samples).subspan(join, window)),
                          kToneAmplitude * 9 / 10);
                // Within a ramp of the join, no sample near silence where the wave is high.
                if (wave == Wave::kSquare) {
                    for (std::size_t k = join - window; k < join + window; ++k) {
                        ASSERT_GT(std::abs(samples[k]), kToneAmplitude * 9 / 10) << k;
                    }
                }
            }
            // The sound ends as one note ends: its first entry's length alone would fade there.
            const std::vector<std::int16_t> first = RenderAll({&thirds[0], 1}, {wave, rate});
            EXPECT_FALSE(std::equal(first.begin(), first.end(), samples.begin()));
            EXPECT_TRUE(std::equal(first.begin(),
                                   first.begin() + static_cast<long>(first.size() / 2),
                                   samples.begin()));
        }
    }
    // Different pitches, or one pitch after a pause, still start afresh.
    const std::vector<NoteEntry> apart = {{130, 20}, {131, 20}};
    const std::vector<std::int16_t> samples = RenderAll(apart, {});
    const std::size_t join = Boundaries(apart, kDefaultSampleRate)[1];
    EXPECT_EQ(samples[join], 0);
    EXPECT_EQ(samples[join - 1], 0);
}

}  // namespace
}  // namespace tunewright
