// One conversion of a MIDI file as a user brings it: a 3-minute song of 4 tracks (melody with
// the tempo map, strummed chords, bass and drums), reduced by ReadMidi in memory and converted
// by tunewright-cli on disk, each the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "midi/midi_parts.h"
#include "midi/midi_reader.h"
#include "midi/midi_score.h"
#include "tune/tune.h"

namespace tunewright::bench {
namespace {

// The division in the file header that ThreeMinuteSong writes out as bytes (0x01, 0xE0) has to
// agree with this value. With kQuarters it puts the end of every track at 360 * 480 = 172,800
// ticks.
constexpr int kTicksPerQuarter = 480;
constexpr int kQuarters = 360;  // 3 minutes at 120 quarters a minute

// One track's events, times between them as variable-length quantities.
class TrackBytes {
public:
    void Event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
        // Seven bits go in each group, so five groups hold any 32-bit delta.
        std::uint8_t groups[5];
        int count = 0;
        // The groups come out lowest first, and the loop runs at least once so that a delta of 0
        // still gives its one byte.
        do {
            groups[count++] = static_cast<std::uint8_t>(delta & 0x7F);
            delta >>= 7;
        } while (delta != 0);
        // Written highest first, with the top bit set on all but the last byte: 480 splits into
        // 0x60 and 3 and is written as 0x83 0x60.
        while (count > 1) {
            bytes_.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
        }
        bytes_.push_back(groups[0]);
        bytes_.insert(bytes_.end(), bytes);
    }

    // Closes the track with its end-of-track event and appends it to `file` as a chunk. The event
    // goes into bytes_ itself, before the size is taken, so that the chunk's length counts it;
    // call this once, after the last event.
    void AppendTo(std::vector<std::uint8_t>& file) {
        Event(0, {0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        // The length is four bytes, highest first.
        for (const int shift : {24, 16, 8, 0}) {
            file.push_back(static_cast<std::uint8_t>(bytes_.size() >> shift));
        }
        file.insert(file.end(), bytes_.begin(), bytes_.end());
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Notes of `length` ticks one after another on `channel`, as `keys` gives them in turn, each a
// tick short of its place; chords of `voices` notes strummed 10 ticks apart. Every event is a
// note-on (velocity 0 ends a note), so all but the first go in running status.
void Part(TrackBytes& track, std::uint8_t channel, int length, int voices,
          const std::vector<int>& keys) {
    // Starts afresh with each call, so a track's first note carries its status byte even after
    // meta events, which running status does not cross.
    bool first = true;
    const auto note = [&](std::uint32_t delta, int key, std::uint8_t velocity) {
        const auto byte = static_cast<std::uint8_t>(key);
        if (first) {
            track.Event(delta, {static_cast<std::uint8_t>(0x90 | channel), byte, velocity});
            first = false;
        } else {
            track.Event(delta, {byte, velocity});
        }
    };
    // The tick by which the step before stopped short: 0 ahead of the first step, 1 afterwards, so
    // steps start exactly `length` apart.
    std::uint32_t waiting = 0;
    // `keys` must not be empty, as the index is taken modulo its size.
    for (int at = 0, i = 0; at < kQuarters * kTicksPerQuarter; at += length, ++i) {
        const int root = keys[static_cast<std::size_t>(i) % keys.size()];
        for (int voice = 0; voice < voices; ++voice) {
            note(voice == 0 ? waiting : 10, root + 4 * voice, 90);
        }
        // The strum has already used 10 ticks for each voice after the first. A chord of 3 voices
        // over 960 ticks starts at 0, 10 and 20, and its root ends 939 later, at 959; the other
        // voices end with it. `length` must exceed 10 * (voices - 1), or the delta wraps round.
        note(static_cast<std::uint32_t>(length - 1 - 10 * (voices - 1)), root, 0);
        for (int voice = 1; voice < voices; ++voice) {
            note(0, root + 4 * voice, 0);
        }
        waiting = 1;
    }
}

std::vector<std::uint8_t> ThreeMinuteSong() {
    // Header chunk: 6 bytes of data, format 1, 4 tracks, 480 ticks a quarter. The track count must
    // match the number of AppendTo calls below.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 4, 0x01, 0xE0};
    TrackBytes melody;
    melody.Event(0, {0xFF, 0x03, 4, 'S', 'o', 'n', 'g'});
    melody.Event(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20});  // 500,000 us a quarter
    Part(melody, 0, kTicksPerQuarter / 2, 1, {72, 74, 76, 77, 79, 77, 76, 74, 72, 71, 69, 71});
    melody.AppendTo(file);
    TrackBytes chords;
    Part(chords, 1, 2 * kTicksPerQuarter, 3, {48, 53, 55, 48, 57, 53, 55, 55});
    chords.AppendTo(file);
    TrackBytes bass;
    Part(bass, 2, kTicksPerQuarter, 1, {36, 43, 41, 43, 36, 45, 41, 43});
    bass.AppendTo(file);
    TrackBytes drums;
    // Channel 9, counted from 0, is General MIDI's percussion channel.
    Part(drums, 9, kTicksPerQuarter / 4, 1, {36, 42, 38, 42});
    drums.AppendTo(file);
    return file;
}

}  // namespace

void MeasureMidiConversion(const Options& options, const std::filesystem::path& folder,
                           std::vector<Row>& rows) {
    const std::vector<std::uint8_t> song = ThreeMinuteSong();
    Tune tune;
    MidiReport report;
    ReadFailure failure;
    std::vector<double> seconds;
    for (int run = 0; run < 21; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!ReadMidi(song, {}, tune, report, failure)) {
            throw std::runtime_error("the 3-minute song does not read: " + Describe(failure));
        }
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The notes end at tick 172,799, just under 180 seconds, so a much shorter result means that
    // the timings did not cover the whole song.
    if (report.tuneLengthMs < 170'000) {
        throw std::logic_error("the 3-minute song reads as " + std::to_string(report.tuneLengthMs) +
                               " ms");
    }
    const double inMemory = Median(seconds) * 1e3;
    rows.push_back({Format("ReadMidi, a 3-minute song of 4 tracks (%.0f KB, ",
                           static_cast<double>(song.size()) / 1024) +
                        std::to_string(tune.notes.Size()) + " entries)",
                    Format("%.2f ms", inMemory), "<= 10 ms", Verdict(inMemory <= 10)});

    // What choosing the melody part costs of that reading: the choice alone, on the score that
    // ReadMidi parses anyway.
    midi::Score score;
    // Parsed once, outside the clock, so that the runs below time the choice alone.
    if (!midi::ParseScore(song, score, failure)) {
        throw std::runtime_error("the 3-minute song does not parse: " + Describe(failure));
    }
    seconds.clear();
    std::size_t chosenTrack = 0;
    for (int run = 0; run < 21; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const MidiPartChoice choice = midi::ChoosePart(score);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // 0 stands for no choice. The melody is the first track and is expected as 1, so the check
        // after the loop catches both a wrong part and none.
        chosenTrack =
            choice.chosen ? static_cast<std::size_t>(choice.parts[*choice.chosen].track) : 0;
    }
    if (chosenTrack != 1) {
        throw std::logic_error("the 3-minute song's melody is not chosen: track " +
                               std::to_string(chosenTrack));
    }
    const double choosing = Median(seconds) * 1e3;
    const double share = 100 * choosing / inMemory;
    rows.push_back({"Choosing the melody part in that ReadMidi",
                    Format("%.3f ms, ", choosing) + Format("%.1f %% of it", share), "< 10 %",
                    Verdict(share < 10)});

    const std::string path = (folder / "song.mid").string();
    // The stream is a temporary, closed at the end of this statement, so the file is written out
    // before the first child opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()),
               static_cast<std::streamsize>(song.size()));
    testing::ChildOptions child;
    child.standardOutput = "/dev/null";
    seconds.clear();
    // At least 5 runs, even with --runs=1. The clock takes in starting the process and waiting for
    // its end.
    for (int run = 0; run < std::max(options.runs, 5); ++run) {
        const auto start = std::chrono::steady_clock::now();
        const testing::ChildResult result =
            testing::RunChild({options.cli, "convert", path}, child);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Stricter than Batch::Run, which accepts 1 as well: this one song has to convert.
        if (result.exitCode != 0) {
            throw std::runtime_error("tunewright-cli convert song.mid ended with " +
                                     std::to_string(result.exitCode) + ": " + result.err);
        }
    }
    const double onDisk = Median(seconds) * 1e3;
    rows.push_back({"tunewright-cli convert of that song.mid, the whole process",
                    Format("%.1f ms", onDisk), "<= 100 ms", Verdict(onDisk <= 100)});
}

}  // namespace tunewright::bench
