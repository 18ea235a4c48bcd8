// The renderer: how many times faster than real time it makes a long tune's samples, for each
// wave, and the peak memory of `tunewright-cli render` for a short and a 2,500-entry tune, which
// must not grow with the tune since samples are made a block at a time.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "sound/renderer.h"
#include "tune/tune.h"

namespace tunewright::bench {
namespace {

// An RTTL source of `notes` quarter notes at b=120 (62 units each), no two equal neighbours, so
// that the reader inserts no pauses: 2,500 notes fill the note table.
std::string LongSource(std::size_t notes) {
    static constexpr std::array<const char*, 7> kNames = {"c", "d", "e", "f", "g", "a", "b"};
    std::string source = "Long:d=4,o=5,b=120:";
    for (std::size_t i = 0; i < notes; ++i) {
        source += kNames[i % kNames.size()];
        source += i + 1 < notes ? "," : "\n";
    }
    return source;
}

// Seconds of sound made per second of one core's time, the median of five runs.
double TimesRealTime(std::span<const NoteEntry> entries, Wave wave) {
    std::vector<double> ratios;
    std::array<std::int16_t, 4096> block{};
    for (int run = 0; run < 5; ++run) {
        ToneRenderer renderer(entries, {wave, kDefaultSampleRate});
        const auto start = std::chrono::steady_clock::now();
        std::int64_t checksum = 0;
        while (const std::size_t made = renderer.Render(block)) {
            checksum += block[made / 2];
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        const double sound =
            static_cast<double>(renderer.TotalSamples()) / static_cast<double>(kDefaultSampleRate);
        // Keeps the loop from being optimised away.
        if (checksum == INT64_MIN) {
            std::printf(" ");
        }
        ratios.push_back(sound / spent.count());
    }
    return Median(ratios);
}

}  // namespace

void MeasureRendering(const Options& options, const std::filesystem::path& folder,
                      std::vector<Row>& rows) {
    std::vector<NoteEntry> entries;
    for (std::size_t i = 0; i < kMaxNoteEntries; ++i) {
        entries.push_back({static_cast<std::uint8_t>(kLowestPitch + (i * 7) % 46), 62});
    }
    const double minutes = static_cast<double>(entries.size()) * 62 * 0.008 / 60;
    for (const Wave wave : {Wave::kSquare, Wave::kSine}) {
        const double ratio = TimesRealTime(entries, wave);
        rows.push_back({Format("Rendering a %.0f-minute tune, ", minutes) +
                            (wave == Wave::kSquare ? "square" : "sine") + " wave, 44.1 kHz",
                        Format("x%.0f real time", ratio), ">= x500 real time",
                        Verdict(ratio >= 500)});
    }

    auto peakMegabytes = [&](std::size_t notes) {
        const std::string source = (folder / ("tune-" + std::to_string(notes) + ".txt")).string();
        std::ofstream(source, std::ios::binary) << LongSource(notes);
        const std::string peakFile = (folder / "render-peak.txt").string();
        testing::ChildOptions child;
        child.timeout = {};
        child.standardOutput = "/dev/null";
        const testing::ChildResult result =
            testing::RunChild({TUNEWRIGHT_BENCH_PEAK_RSS, peakFile, options.cli, "render", source,
                               "--out", (folder / "tune.wav").string()},
                              child);
        if (result.exitCode != 0) {
            throw std::runtime_error("tunewright-cli render ended with " +
                                     std::to_string(result.exitCode) + ": " + result.err);
        }
        return std::stod(FirstLineOf(peakFile)) / 1024;
    };
    const double peakShort = peakMegabytes(25);
    const double peakLong = peakMegabytes(kMaxNoteEntries);
    rows.push_back(
        {"Peak RSS of tunewright-cli render, 25 notes", Format("%.2f MB", peakShort), "", ""});
    rows.push_back({"Peak RSS of tunewright-cli render, 2500 notes",
                    Format("%.2f MB", peakLong) + Format(" (%+.2f MB)", peakLong - peakShort),
                    "within 1 MB of 25 notes", Verdict(peakLong - peakShort <= 1)});
}

}  // namespace tunewright::bench
