// Measuring rendered sound the way an ear would judge it: a tone's frequency, and how loud a
// stretch of samples is.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>

namespace tunewright::testing {

// The frequency of the tone in `samples`, from the first and the last upward zero crossing
// (each placed between its two samples by linear interpolation) and the whole cycles between
// them. None when fewer than two crossings are found.
inline std::optional<double> ZeroCrossingFrequency(std::span<const std::int16_t> samples,
                                                   double sampleRate) {
    std::optional<double> first;
    double last = 0;
    int cycles = -1;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double before = samples[i - 1];
        const double after = samples[i];
        if (before < 0 && after >= 0) {
            const double at = static_cast<double>(i - 1) + (-before) / (after - before);
            if (!first) {
                first = at;
            }
            last = at;
            ++cycles;
        }
    }
    if (!first || cycles < 1) {
        return std::nullopt;
    }
    return cycles * sampleRate / (last - *first);
}

// The power of `samples` at `frequency`, by Goertzel's filter, per sample squared.
inline double GoertzelPower(std::span<const std::int16_t> samples, double sampleRate,
                            double frequency) {
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (const std::int16_t sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    return power / (static_cast<double>(samples.size()) * static_cast<double>(samples.size()));
}

inline int PeakOf(std::span<const std::int16_t> samples) {
    int peak = 0;
    for (const std::int16_t sample : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

}  // namespace tunewright::testing
