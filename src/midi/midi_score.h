// A Standard MIDI File taken apart: its notes with their start and end ticks, the tempo map and
// the names and marks it carries. The reader reduces this to a tune; `show` lists it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/read_failure.h"

namespace tunewright::midi {

struct ScoreNote {
    std::uint64_t start = 0;   // ticks from the file's start
    std::uint64_t end = 0;     // equal to start for a note of no length
    std::uint16_t track = 0;   // counted from 0 in file order
    std::uint8_t channel = 0;  // 0 to 15
    std::uint8_t key = 0;      // 0 to 127
};

struct TempoChange {
    std::uint64_t tick = 0;
    std::uint32_t microsecondsPerQuarter = 0;
};

// The file mark of a file Tunewright wrote: the tune's code and name.
struct OwnMark {
    std::array<std::uint8_t, 4> code{};
    std::string name;
};

struct Score {
    int type = 0;
    std::uint16_t ticksPerQuarter = 0;
    std::size_t trackCount = 0;
    // In order of their note-on; a note never turned off ends where its track ends.
    std::vector<ScoreNote> notes;
    // From every track, in order of their ticks (a later track's after an earlier one's at the
    // same tick).
    std::vector<TempoChange> tempos;
    // Each track's first name event, empty when it has none.
    std::vector<std::optional<std::string>> trackNames;
    std::optional<OwnMark> ownMark;
    std::vector<std::uint64_t> entryMarks;  // ticks, in order
    std::uint64_t endTick = 0;              // where the longest track ends
};

// Parses `bytes` into `score`. Answers false with `failure` (reason and offset) when the file is
// malformed or of a kind not read: type 2, SMPTE time, larger than kLargestMidiFile.
bool ParseScore(std::span<const std::uint8_t> bytes, Score& score, ReadFailure& failure);

// Ticks to microseconds through a score's tempo map; times too far to matter saturate at
// kFarMicroseconds.
inline constexpr std::uint64_t kFarMicroseconds = std::uint64_t{1} << 50;

class TempoMap {
public:
    explicit TempoMap(const Score& score);
    [[nodiscard]] std::uint64_t Microseconds(std::uint64_t tick) const noexcept;

private:
    struct Segment {
        std::uint64_t tick;
        std::uint64_t microseconds;
        std::uint32_t tempo;
    };
    std::vector<Segment> segments_;
    std::uint64_t ticksPerQuarter_;
};

}  // namespace tunewright::midi
