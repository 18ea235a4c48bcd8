// Turning a tune's note table into sound: 16-bit mono samples, made a block at a time on
// request, so that a tune of any length costs one block of memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tune/tune.h"

namespace tunewright {

enum class Wave {
    kSquare,  // the sound of a phone's buzzer
    kSine,
};

inline constexpr int kDefaultSampleRate = 44100;
inline constexpr int kLowestSampleRate = 8000;
inline constexpr int kHighestSampleRate = 96000;

// The peak of a note's samples, half of full scale: loud, with room left for a player's mixing.
inline constexpr int kToneAmplitude = 16384;

struct RenderOptions {
    Wave wave = Wave::kSquare;
    int sampleRate = kDefaultSampleRate;
};

// The frequency a pitch code sounds at: a of octave 5 (135) at 880 Hz, one semitone a step.
double PitchFrequency(std::uint8_t pitch) noexcept;

// The samples of the first `units` time units (8 ms each) of a tune at `sampleRate`, rounded to
// the nearest whole sample. Every entry ends at the boundary its running total gives, so the
// rounding error of one entry is carried into the next instead of adding up.
std::uint64_t SamplesForUnits(std::uint64_t units, int sampleRate) noexcept;

// The samples of a 3 ms attack or release at `sampleRate`.
std::uint32_t RampSamples(int sampleRate) noexcept;

// Renders one tune from its first sample to its last. Each note starts at phase zero and fades
// in and out over 3 ms, so that no note starts or ends with a click; a pause is silence. Entries
// of one pitch that follow each other with no pause between them are one sound, with no fade
// and no new phase between them: a note longer than one entry holds is written so.
class ToneRenderer {
public:
    // `options.sampleRate` must lie in kLowestSampleRate..kHighestSampleRate (the CLI and the
    // window check it). The entries are copied, a few bytes each, never the samples.
    ToneRenderer(std::span<const NoteEntry> entries, RenderOptions options);

    // Fills the front of `block` with the next samples and answers how many it wrote: fewer than
    // `block.size()` only at the end of the tune, 0 once the tune is over.
    std::size_t Render(std::span<std::int16_t> block) noexcept;

    // Starts again from the tune's first sample.
    void Rewind() noexcept;

    [[nodiscard]] std::uint64_t TotalSamples() const noexcept { return totalSamples_; }
    [[nodiscard]] std::uint64_t SamplesDone() const noexcept { return samplesDone_; }
    [[nodiscard]] const RenderOptions& Options() const noexcept { return options_; }

private:
    void StartEntry(std::size_t index) noexcept;
    [[nodiscard]] std::int16_t NextSample() noexcept;

    // One pitch for as long as the entries that hold it in a row last.
    struct Sound {
        std::uint32_t units;
        std::uint8_t pitch;
    };

    std::vector<Sound> sounds_;
    RenderOptions options_;
    std::uint32_t ramp_;
    std::uint64_t totalSamples_ = 0;
    std::uint64_t samplesDone_ = 0;

    // The sound being rendered: its index, the units before it, its length and position.
    std::size_t entry_ = 0;
    std::uint64_t unitsBefore_ = 0;
    std::uint64_t entryLength_ = 0;
    std::uint64_t entryPosition_ = 0;
    bool silent_ = true;
    double cyclesPerSample_ = 0;
};

}  // namespace tunewright
