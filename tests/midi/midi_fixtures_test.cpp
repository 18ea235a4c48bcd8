// MIDI files that other programs wrote (abc2midi, LilyPond, Python's mido; the sources and the
// script are beside them in tests/data/midi), read into tunes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "midi/midi_reader.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

// One entry as the source means it: a pitch code (64 for a pause) and its exact length in ms,
// from its start to the next entry's start.
struct Expected {
    int pitch;
    double ms;
};

struct Fixture {
    const char* file;
    std::vector<Expected> entries;
    int shift = 0;
    std::string name;
    MidiOptions options = {};
};

// Tick lengths of the files: abc2midi's 480 ticks a quarter at 535,714 us and at 600,000 us,
// LilyPond's 384 at 666,666 us, 400,000 us and 500,000 us, mido's 480 at 500,000 us.
constexpr double kHarbourTick = 535.714 / 480;
constexpr double kRestsTick = 1.25;
constexpr double kSlowQuarter = 666.666;
constexpr double kFastQuarter = 400.0;
constexpr double kMidoTick = 500.0 / 480;

std::vector<Expected> Harbour() {
    // B2 dB A2 GA | B2 c2 d4 | e2 dB c2 BA | G2 A2 G4, in eighths of 480 ticks; each note is a
    // tick shorter than its place, and the file's last note ends a tick early.
    const int keys[] = {71, 74, 71, 69, 67, 69, 71, 72, 74, 76, 74, 71, 72, 71, 69, 67, 69, 67};
    const int eighths[] = {2, 1, 1, 2, 1, 1, 2, 2, 4, 2, 1, 1, 2, 1, 1, 2, 2, 4};
    std::vector<Expected> entries;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        entries.push_back({keys[i] + 54, eighths[i] * 240 * kHarbourTick});
    }
    entries.back().ms -= kHarbourTick;
    return entries;
}

const Fixture kFixtures[] = {
    {"melody-chords-drums.mid", Harbour(), 0, "Harbour Ligh"},
    {"tempo-change.mid",
     {{126, kSlowQuarter},
      {128, kSlowQuarter},
      {130, kSlowQuarter},
      {126, kSlowQuarter},
      {130, kSlowQuarter},
      {131, kSlowQuarter},
      {133, 2 * kSlowQuarter - 8},
      {64, 8},  // the same g again: a unit's pause
      {133, kFastQuarter / 2},
      {135, kFastQuarter / 2},
      {133, kFastQuarter / 2},
      {131, kFastQuarter / 2},
      {130, kFastQuarter},
      {126, kFastQuarter - 8},
      {64, 8},
      {126, kFastQuarter},
      {121, kFastQuarter},
      {126, 2 * kFastQuarter}},
     0,
     "Two Tempos"},
    {"low-tune.mid",
     // Two octaves up: key + 54 + 24. The rest is a pause.
     {{126, 500},
      {130, 500},
      {133, 500},
      {138, 500},
      {137, 750},
      {135, 250},
      {133, 1000},
      {64, 500},
      {131, 500},
      {130, 500},
      {128, 500},
      {126, 2000}},
     24,
     "Low Tune"},
    {"rests-and-ties.mid",
     {{128, 960 * kRestsTick},
      {132, 480 * kRestsTick},
      {135, 1199 * kRestsTick},  // a2- a/2, one note
      {64, 241 * kRestsTick},
      {132, 320 * kRestsTick},  // a triplet
      {130, 320 * kRestsTick},
      {128, 320 * kRestsTick},
      {127, 480 * kRestsTick},
      {128, 1439 * kRestsTick}},
     0,
     "Rests and Ti"},
    {"strummed.mid",
     // Every part: the melody over the bass, then the strummed chord's top note; the triangle
     // on channel 10 is left out.
     {{130, 480 * kMidoTick},
      {133, 480 * kMidoTick - 8},
      {64, 8},
      {133, 960 * kMidoTick},
      {126, 960 * kMidoTick}},
     0,
     "Strummed",
     {.allParts = true}},
    {"strummed.mid",
     // By default the track named "Melody" alone.
     {{130, 480 * kMidoTick}, {133, 480 * kMidoTick - 8}, {64, 8}, {133, 960 * kMidoTick}},
     0,
     "Strummed"},
    {"overlapping.mid",
     // c6, then e6 over it; g5 struck again while it sounds.
     {{126, 240 * kMidoTick},
      {130, 480 * kMidoTick},
      {121, 240 * kMidoTick - 8},
      {64, 8},
      {121, 480 * kMidoTick}},
     0,
     "Overlapping"},
    {"velocity-zero.mid",
     {{123, 480 * kMidoTick}, {125, 480 * kMidoTick}, {64, 96 * kMidoTick}, {126, 960 * kMidoTick}},
     0,
     "velocity-zer"},
    {"zero-length.mid", {{126, 480 * kMidoTick}, {130, 480 * kMidoTick}}, 0, "zero-length"},
};

TEST(MidiFixtures, EveryFileGivesItsMelodyWithinAUnitOfItsTimes) {
    for (const Fixture& fixture : kFixtures) {
        const std::string path = std::string(TUNEWRIGHT_TEST_DATA) + "/midi/" + fixture.file;
        const testing::Bytes bytes = testing::ReadFile(path);
        std::string stem = fixture.file;
        stem.resize(stem.size() - 4);
        Tune tune;
        MidiReport report;
        ReadFailure failure;
        MidiOptions options = fixture.options;
        options.fallbackTitle = stem;
        ASSERT_TRUE(ReadMidi(bytes, options, tune, report, failure))
            << fixture.file << ": " << Describe(failure);
        EXPECT_EQ(tune.name, fixture.name) << fixture.file;
        EXPECT_EQ(report.shift, fixture.shift) << fixture.file;
        EXPECT_EQ(report.foldedNotes, 0u) << fixture.file;
        const auto entries = tune.notes.Entries();
        ASSERT_EQ(entries.size(), fixture.entries.size()) << fixture.file;
        double expectedTotal = 0;
        double total = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].pitch, fixture.entries[i].pitch)
                << fixture.file << ", entry " << i;
            EXPECT_LE(std::abs(entries[i].duration * 8.0 - fixture.entries[i].ms), 8.0)
                << fixture.file << ", entry " << i;
            expectedTotal += fixture.entries[i].ms;
            total += entries[i].duration * 8.0;
        }
        EXPECT_LE(std::abs(total - expectedTotal), 8.0) << fixture.file;
        EXPECT_LE(std::abs(total - static_cast<double>(report.fileLengthMs)), 8.0) << fixture.file;
    }
}

// A tune's entries on a time line: where each starts and ends, in ms from the tune's start.
struct Sounding {
    double start;
    double end;
    int pitch;
};

std::vector<Sounding> TimeLine(const Tune& tune) {
    std::vector<Sounding> line;
    double at = 0;
    for (const NoteEntry& entry : tune.notes.Entries()) {
        line.push_back({at, at + entry.duration * 8.0, entry.pitch});
        at += entry.duration * 8.0;
    }
    return line;
}

int PitchAt(const std::vector<Sounding>& line, double ms) {
    for (const Sounding& sounding : line) {
        if (sounding.start <= ms && ms < sounding.end) {
            return sounding.pitch;
        }
    }
    return 64;
}

// How a reading of a song compares with its melody part read alone: the share of its notes
// that the melody part plays at the same time and pitch, its notes shorter than 50 ms that the
// melody part does not play, and whether it lies in the same octaves.
struct AgainstMelody {
    double share = 0;
    std::size_t strayBlips = 0;
    bool sameShift = false;

    [[nodiscard]] bool Melodic() const { return share >= 0.95 && strayBlips == 0 && sameShift; }
};

AgainstMelody Compare(const Tune& tune, const MidiReport& report, const Tune& melody,
                      const MidiReport& melodyReport) {
    const std::vector<Sounding> melodyLine = TimeLine(melody);
    AgainstMelody result;
    std::size_t notes = 0;
    std::size_t fromMelody = 0;
    for (const Sounding& sounding : TimeLine(tune)) {
        if (sounding.pitch == 64) {
            continue;
        }
        ++notes;
        const bool inMelody =
            PitchAt(melodyLine, (sounding.start + sounding.end) / 2) == sounding.pitch;
        fromMelody += inMelody ? 1 : 0;
        result.strayBlips += !inMelody && sounding.end - sounding.start < 50 ? 1 : 0;
    }
    result.share = static_cast<double>(fromMelody) / static_cast<double>(notes);
    result.sameShift = report.shift == melodyReport.shift;
    return result;
}

// Songs that others wrote, as LilyPond or MuseScore makes MIDI files of them (tests/data/midi/README.md names
// each one's melody part): by default the tune is the melody part, and the skyline over every
// part, as the reader took it before, is not.
TEST(MidiFixtures, RealSongsGiveTheirMelodyPartByDefault) {
    const struct {
        const char* file;
        int melodyTrack;
        const char* reason;
        std::string name;
        bool everyPartStrays;  // the skyline over every part fails one of the measures
    } songs[] = {
        {"fur-elise.mid", 2, "named as a melody", "Fur Elise", true},
        {"mozart-k545.mid", 2, "the highest part", "mozart-k545", true},
        {"minuet-in-g.mid", 2, "named as a melody", "Minuet in G", false},
        {"old-hundredth.mid", 2, "named as a melody", "Old Hundredt", false},
        {"entertainer-rag.mid", 2, "the highest part", "The Entertai", true},
        // Made by MuseScore from the demo scores Debian ships, by their composers.
        {"reunion.mid", 2, "the highest part", "reunion", true},
        {"brassed-up.mid", 2, "the highest part", "brassed-up", true},
        {"dynamic-strings.mid", 2, "the highest part", "dynamic-stri", true},
    };
    for (const auto& song : songs) {
        const testing::Bytes bytes =
            testing::ReadFile(std::string(TUNEWRIGHT_TEST_DATA) + "/midi/" + song.file);
        std::string stem = song.file;
        stem.resize(stem.size() - 4);
        const auto read = [&](MidiOptions options, Tune& tune, MidiReport& report) {
            options.fallbackTitle = stem;
            ReadFailure failure;
            EXPECT_TRUE(ReadMidi(bytes, options, tune, report, failure))
                << song.file << ": " << Describe(failure);
        };
        Tune melody;
        MidiReport melodyReport;
        read({.track = song.melodyTrack}, melody, melodyReport);
        Tune tune;
        MidiReport report;
        read({}, tune, report);
        EXPECT_EQ(tune.name, song.name) << song.file;
        ASSERT_TRUE(report.part.has_value()) << song.file;
        EXPECT_EQ(report.part->track, song.melodyTrack) << song.file;
        EXPECT_NE(report.part->reason.find(song.reason), std::string::npos)
            << song.file << ": " << report.part->reason;
        const AgainstMelody byDefault = Compare(tune, report, melody, melodyReport);
        EXPECT_GE(byDefault.share, 0.95) << song.file;
        EXPECT_EQ(byDefault.strayBlips, 0u) << song.file;
        EXPECT_TRUE(byDefault.sameShift) << song.file;

        Tune everyPart;
        MidiReport everyPartReport;
        read({.allParts = true}, everyPart, everyPartReport);
        EXPECT_FALSE(everyPartReport.part.has_value()) << song.file;
        const AgainstMelody skyline = Compare(everyPart, everyPartReport, melody, melodyReport);
        EXPECT_EQ(!skyline.Melodic(), song.everyPartStrays)
            << song.file << ": " << skyline.share << ", " << skyline.strayBlips << " blips, "
            << (skyline.sameShift ? "same" : "other") << " octaves";
    }
}

// What `show` lists for a type 1 file with a melody, a strummed chord, a bass and drums.
TEST(MidiFixtures, DescribesTracksAndChannels) {
    const testing::Bytes bytes =
        testing::ReadFile(std::string(TUNEWRIGHT_TEST_DATA) + "/midi/strummed.mid");
    MidiDescription description;
    ReadFailure failure;
    ASSERT_TRUE(DescribeMidi(bytes, description, failure)) << Describe(failure);
    EXPECT_EQ(description.type, 1);
    EXPECT_EQ(description.ticksPerQuarter, 480);
    EXPECT_FALSE(description.ours);
    EXPECT_EQ(description.lengthMs, 3000u);
    struct Listed {
        std::string name;
        int channel;
        std::size_t notes;
        int lowest;
        int highest;
        bool percussion;
    };
    const Listed listed[] = {
        {"Strummed", 0, 0, 0, 0, false}, {"Melody", 1, 3, 76, 79, false},
        {"Guitar", 2, 4, 60, 72, false}, {"Bass", 3, 1, 36, 36, false},
        {"Drums", 10, 2, 81, 81, true},
    };
    ASSERT_EQ(description.tracks.size(), std::size(listed));
    for (std::size_t i = 0; i < std::size(listed); ++i) {
        const MidiTrack& track = description.tracks[i];
        EXPECT_EQ(track.number, static_cast<int>(i + 1));
        EXPECT_EQ(track.name, listed[i].name);
        if (listed[i].notes == 0) {
            EXPECT_TRUE(track.channels.empty()) << track.name;
            continue;
        }
        ASSERT_EQ(track.channels.size(), 1u) << track.name;
        const MidiChannelPart& part = track.channels.front();
        EXPECT_EQ(part.channel, listed[i].channel) << track.name;
        EXPECT_EQ(part.notes, listed[i].notes) << track.name;
        EXPECT_EQ(part.lowest, listed[i].lowest) << track.name;
        EXPECT_EQ(part.highest, listed[i].highest) << track.name;
        EXPECT_EQ(part.percussion, listed[i].percussion) << track.name;
    }
}

}  // namespace
}  // namespace tunewright
