/*
 * Joins a tune's entries into sounds of one pitch, then computes samples from a cursor that moves
 * through them. The constructor builds the sounds and the total; Render advances the cursor across
 * block and sound boundaries, StartEntry sets up each sound, and Rewind puts the cursor back.
 */
#include "sound/renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunewright {

namespace {

constexpr double kReferenceFrequency = 880.0;  // a of octave 5
constexpr int kReferencePitch = 135;
constexpr std::uint64_t kUnitsPerSecond = 1000 / kUnitMs;
static_assert(1000 % kUnitMs == 0);

}  // namespace

double PitchFrequency(std::uint8_t pitch) noexcept {
    return kReferenceFrequency * std::exp2((static_cast<int>(pitch) - kReferencePitch) / 12.0);
}

std::uint64_t SamplesForUnits(std::uint64_t units, int sampleRate) noexcept {
    const auto rate = static_cast<std::uint64_t>(sampleRate);
    // Half the divisor is added to round to nearest. At 44100 Hz, boundaries after 1, 2 and 3
    // units fall at 353, 706 and 1058, so three one-unit sounds last 353, 353 and 352 samples.
    return (units * rate + kUnitsPerSecond / 2) / kUnitsPerSecond;
}

std::uint32_t RampSamples(int sampleRate) noexcept {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(sampleRate) * 3 + 500) / 1000);
}

ToneRenderer::ToneRenderer(std::span<const NoteEntry> entries, RenderOptions options)
    : options_(options), ramp_(RampSamples(options.sampleRate)) {
    std::uint64_t units = 0;
    for (const NoteEntry& entry : entries) {
        units += entry.duration;
        if (!sounds_.empty() && sounds_.back().pitch == entry.pitch) {
            sounds_.back().units += entry.duration;
        } else {
            sounds_.push_back({entry.duration, entry.pitch});
        }
    }
    totalSamples_ = SamplesForUnits(units, options_.sampleRate);
    // Must come after the loop, since it sets up the first sound from the finished list.
    Rewind();
}

void ToneRenderer::Rewind() noexcept {
    samplesDone_ = 0;
    unitsBefore_ = 0;
    StartEntry(0);
}

void ToneRenderer::StartEntry(std::size_t index) noexcept {
    entry_ = index;
    entryPosition_ = 0;
    if (index >= sounds_.size()) {
        entryLength_ = 0;
        silent_ = true;
        return;
    }
    const Sound& entry = sounds_[index];
    const std::uint64_t start = SamplesForUnits(unitsBefore_, options_.sampleRate);
    // The difference of two rounded boundaries, so that the lengths add up to exactly
    // totalSamples_.
    entryLength_ = SamplesForUnits(unitsBefore_ + entry.units, options_.sampleRate) - start;
    silent_ = entry.pitch == kPausePitch;
    cyclesPerSample_ = silent_ ? 0.0 : PitchFrequency(entry.pitch) / options_.sampleRate;
}

std::int16_t ToneRenderer::NextSample() noexcept {
    if (silent_) {
        return 0;
    }
    // The position in the cycle comes from the note's own sample count, not from a running sum,
    // so that a long note does not drift from its pitch.
    const double position = static_cast<double>(entryPosition_) * cyclesPerSample_;
    const double cycle = position - std::floor(position);
    const double tone = options_.wave == Wave::kSquare ? (cycle < 0.5 ? 1.0 : -1.0)
                                                       : std::sin(2.0 * std::numbers::pi * cycle);

    // Rises from 0 at the first sample and falls to 0 at the last: the note meets silence, or
    // the next note's first sample, without a step.
    const std::uint64_t ramp = std::min<std::uint64_t>(ramp_, entryLength_ / 2);
    double gain = 1.0;
    if (ramp > 0) {
        // Cannot wrap below zero, because Render asks for a sample only while the position is
        // short of the length.
        const std::uint64_t fromEnd = entryLength_ - 1 - entryPosition_;
        const std::uint64_t nearest = std::min(entryPosition_, fromEnd);
        if (nearest < ramp) {
            gain = static_cast<double>(nearest) / static_cast<double>(ramp);
        }
    }
    return static_cast<std::int16_t>(std::lround(tone * gain * kToneAmplitude));
}

std::size_t ToneRenderer::Render(std::span<std::int16_t> block) noexcept {
    std::size_t written = 0;
    while (written < block.size() && entry_ < sounds_.size()) {
        // The loop condition is tested again after each step, which passes over sounds of zero
        // samples and stops after the last one. The finished sound's units must be added before
        // StartEntry, which computes the next start from them.
        if (entryPosition_ == entryLength_) {
            unitsBefore_ += sounds_[entry_].units;
            StartEntry(entry_ + 1);
            continue;
        }
        block[written++] = NextSample();
        ++entryPosition_;
    }
    samplesDone_ += written;
    return written;
}

}  // namespace tunewright
