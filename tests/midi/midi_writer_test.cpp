#include "midi/midi_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/byte_source.h"
#include "midi/midi_reader.h"
#include "re/re_reader.h"
#include "rttl/rttl_reader.h"
#include "support/corpus_lines.h"
#include "support/re_files.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::EntriesOf;
using testing::ReFileOf;
using Entries = std::vector<NoteEntry>;

Tune MakeTune(std::string name, std::array<std::uint8_t, 4> code, const Entries& entries) {
    Tune tune;
    tune.name = std::move(name);
    tune.code = code;
    for (const NoteEntry& entry : entries) {
        EXPECT_TRUE(tune.notes.Append(entry));
    }
    return tune;
}

// The tune of a file we wrote, which must read exactly.
std::unique_ptr<Tune> ReadBack(const Bytes& midi) {
    auto tune = std::make_unique<Tune>();
    MidiReport report;
    ReadFailure failure;
    EXPECT_TRUE(ReadMidi(midi, {.fallbackTitle = "not this"}, *tune, report, failure))
        << Describe(failure);
    EXPECT_TRUE(report.exact);
    EXPECT_EQ(report.warnings, std::vector<std::string>());
    return tune;
}

TEST(MidiWriter, WritesOneTrackOfTicksThatAreUnits) {
    const Tune tune = MakeTune("Two", {'T', 'W', 'O', ' '},
                               {{64, 3}, {64, 2}, {126, 4}, {126, 5}, {128, 255}, {64, 1}});
    const Bytes expected = {
        'M',  'T',  'h',  'd',  0x00, 0x00, 0x00, 0x06,  // header chunk of 6 bytes
        0x00, 0x00, 0x00, 0x01, 0x00, 0x3C,              // type 0, one track, 60 ticks a quarter
        'M',  'T',  'r',  'k',  0x00, 0x00, 0x00, 0x63,  // the track, 99 bytes
        0x00, 0xFF, 0x03, 0x03, 'T',  'w',  'o',         // track name
        0x00, 0xFF, 0x7F, 0x14,                          // our file mark:
        0x7D, 'T',  'u',  'n',  'e',  'w',  'r',  'i',  'g', 'h', 't',  // non-commercial, our name,
        0x00, 0x01, 'T',  'W',  'O',  ' ',  'T',  'w',  'o',            // kind, version, code, name
        0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,                       // 480,000 us a quarter
        0x03, 0xFF, 0x7F, 0x0C,                                         // after 3 units of pause,
        0x7D, 'T',  'u',  'n',  'e',  'w',  'r',  'i',  'g', 'h', 't', 0x01,  // a pause starts
        0x02, 0x90, 0x48, 0x64,                                               // c6 after 2 more
        0x04, 0x80, 0x48, 0x40,                                               // for 4 units
        0x00, 0xFF, 0x7F, 0x0C,                                               // another c6 starts
        0x7D, 'T',  'u',  'n',  'e',  'w',  'r',  'i',  'g', 'h', 't', 0x01,  //
        0x00, 0x90, 0x48, 0x64,                                               // c6
        0x05, 0x80, 0x48, 0x40,                                               // for 5 units
        0x00, 0x90, 0x4A, 0x64,                                               // d6
        0x81, 0x7F, 0x80, 0x4A, 0x40,                                         // for 255 units
        0x01, 0xFF, 0x2F, 0x00,  // the end after a unit
    };
    EXPECT_EQ(WriteMidi(tune), expected);
}

// Tunes that MIDI alone could not carry: pauses in a row, at the start and the end, equal notes
// with no pause between them, names of any bytes and codes that are not the name's.
TEST(MidiWriter, EveryTuneReadsBackAsItWent) {
    struct Case {
        const char* label;
        Tune tune;
    };
    Entries full;
    for (std::size_t i = 0; i < kMaxNoteEntries; ++i) {
        full.push_back({static_cast<std::uint8_t>(i % 3 == 0 ? 64 : 119 + i % 46),
                        static_cast<std::uint8_t>(1 + i % 255)});
    }
    const Case cases[] = {
        {"pauses in a row and at both ends",
         MakeTune("p", {'P', ' ', ' ', ' '},
                  {{64, 1}, {64, 255}, {164, 1}, {64, 9}, {64, 9}, {64, 1}})},
        {"one pitch throughout",
         MakeTune("Held", {'H', 'E', 'L', 'D'}, {{119, 255}, {119, 255}, {119, 7}, {119, 1}})},
        {"no entries", MakeTune("", {' ', ' ', ' ', ' '}, {})},
        {"a name of any bytes",
         MakeTune(std::string("\0\xFF\n\x80name 12 b", 12), {0x01, 0xFE, 0x00, 0x7F}, {{135, 62}})},
        {"the most entries", MakeTune("Full", {'F', 'U', 'L', 'L'}, full)},
        // Names that would give way to the file's name in another program's file.
        {"a program's name", MakeTune("control trac", {'C', 'O', 'N', 'T'}, {{135, 62}})},
        {"an instrument's name", MakeTune("Piano", {'P', 'I', 'A', 'N'}, {{135, 62}})},
        {"letters outside ASCII", MakeTune("F\xC3\xBCr", {'F', 0xC3, 0x9C, 'R'}, {{135, 62}})},
    };
    for (const Case& c : cases) {
        const auto back = ReadBack(WriteMidi(c.tune));
        EXPECT_EQ(back->name, c.tune.name) << c.label;
        EXPECT_EQ(back->code, c.tune.code) << c.label;
        EXPECT_EQ(EntriesOf(*back), EntriesOf(c.tune)) << c.label;
    }
}

// A file of ours from a start: its entries from that unit on, the pauses after it left out.
TEST(MidiWriter, AFileOfOursFromAStartKeepsItsEntriesFromThere) {
    const struct {
        const char* label;
        Entries entries;
        Entries fromOneSecond;  // 125 units
    } cases[] = {
        {"a note sounding at the start",
         {{126, 200}, {64, 10}, {128, 50}},
         {{126, 75}, {64, 10}, {128, 50}}},
        {"a pause at the start", {{126, 120}, {64, 10}, {128, 50}}, {{128, 50}}},
        {"the start within an entry after a pause", {{126, 100}, {64, 10}, {128, 50}}, {{128, 35}}},
    };
    for (const auto& c : cases) {
        const Bytes midi = WriteMidi(MakeTune("Start", {'S', 'T', 'A', 'R'}, c.entries));
        Tune tune;
        MidiReport report;
        ReadFailure failure;
        ASSERT_TRUE(ReadMidi(midi, {.start = 1}, tune, report, failure)) << Describe(failure);
        EXPECT_TRUE(report.exact) << c.label;
        EXPECT_EQ(EntriesOf(tune), c.fromOneSecond) << c.label;
        EXPECT_EQ(tune.name, "Start") << c.label;
    }
    // From 0 s, the whole tune, a pause at its start too.
    const Entries pauseFirst = {{64, 10}, {126, 20}};
    Tune whole;
    MidiReport wholeReport;
    ReadFailure wholeFailure;
    ASSERT_TRUE(ReadMidi(WriteMidi(MakeTune("Whole", {'W', 'H', 'O', 'L'}, pauseFirst)),
                         {.start = 0}, whole, wholeReport, wholeFailure));
    EXPECT_EQ(EntriesOf(whole), pauseFirst);

    Tune tune;
    MidiReport report;
    ReadFailure failure;
    EXPECT_FALSE(ReadMidi(WriteMidi(MakeTune("Short", {'S', 'H', 'O', 'R'}, {{126, 100}})),
                          {.start = 1}, tune, report, failure));
    EXPECT_EQ(failure.reason, "the tune ends at 0.8 s, before the start asked for, 1 s");
}

// RE -> MIDI -> RE gives the same bytes for every RE file the converter writes from the real
// tunes, and RTTL -> MIDI -> RTTL's tune the same tune.
TEST(MidiWriter, EveryCorpusTuneComesBackByteForByte) {
    const std::vector<std::string>& lines = testing::CorpusLines();
    ASSERT_FALSE(lines.empty()) << "no corpus at " TUNEWRIGHT_CORPUS_TUNES;
    auto tune = std::make_unique<Tune>();
    auto fromRe = std::make_unique<Tune>();
    int converted = 0;
    int line = 0;
    for (const std::string& text : lines) {
        ++line;
        const Bytes source = testing::ToBytes(text);
        MemorySource input(source);
        ReadFailure failure;
        if (!ReadRttl(input, *tune, failure)) {
            continue;
        }
        const auto direct = ReadBack(WriteMidi(*tune));
        EXPECT_EQ(EntriesOf(*direct), EntriesOf(*tune)) << "line " << line;

        const std::int32_t id = line * 7919 - 5000000;
        const Bytes re = ReFileOf(*tune, id);
        std::int32_t readId = 0;
        ASSERT_TRUE(ReadReFile(re, *fromRe, readId, failure)) << "line " << line;
        const auto back = ReadBack(WriteMidi(*fromRe));
        EXPECT_EQ(ReFileOf(*back, id), re) << "line " << line;
        ++converted;
    }
    EXPECT_GT(converted, 1600);
}

// A file of ours that a sequencer changed is read as any MIDI file, with a warning.
TEST(MidiWriter, AChangedFileOfOursIsReducedLikeAnyOther) {
    const Tune tune = MakeTune("Two", {'T', 'W', 'O', ' '}, {{126, 10}, {64, 2}, {64, 3}});
    Bytes midi = WriteMidi(tune);
    // The Set Tempo event: 480,000 us a quarter becomes 960,000, each tick two units.
    const Bytes tempo = {0xFF, 0x51, 0x03, 0x07, 0x53, 0x00};
    const auto at = std::search(midi.begin(), midi.end(), tempo.begin(), tempo.end());
    ASSERT_NE(at, midi.end());
    at[3] = 0x0E;
    at[4] = 0xA6;
    Tune back;
    MidiReport report;
    ReadFailure failure;
    ASSERT_TRUE(ReadMidi(midi, {}, back, report, failure)) << Describe(failure);
    EXPECT_FALSE(report.exact);
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_NE(report.warnings[0].find("changed since it was written"), std::string::npos);
    EXPECT_EQ(EntriesOf(back), (Entries{{126, 20}}));
    EXPECT_EQ(back.name, "Two");
}

}  // namespace
}  // namespace tunewright
