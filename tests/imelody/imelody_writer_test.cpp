#include "imelody/imelody_writer.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "files/byte_source.h"
#include "imelody_read.h"
#include "re/re_reader.h"
#include "rttl/rttl_reader.h"
#include "support/corpus_lines.h"
#include "support/re_files.h"
#include "support/test_files.h"
#include "tune/title.h"

namespace tunewright {
namespace {

using testing::EntriesOf;
using testing::Read;
using testing::ReadText;
using testing::ReFileOf;
using Entries = std::vector<NoteEntry>;

Tune TuneOf(const std::string& name, const Entries& entries) {
    Tune tune;
    TitleTune(tune, name);
    for (const NoteEntry& entry : entries) {
        tune.notes.Append(entry);
    }
    return tune;
}

std::string MelodyOf(const std::string& text) {
    const std::size_t start = text.find("MELODY:") + 7;
    return text.substr(start, text.find('\r', start) - start);
}

TEST(WriteImelody, WritesAFileThatReadsBackIntoTheTune) {
    // f4 and d8, the lowest and highest notes; equal notes with the pause reading puts between.
    const Tune tune =
        TuneOf("Edges", {{119, 62}, {164, 31}, {136, 62}, {64, 1}, {136, 62}, {64, 93}, {126, 62}});
    const ImelodyText out = WriteImelody(tune, false);
    EXPECT_EQ(out.text,
              "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:Edges\r\nBEAT:120\r\n"
              "STYLE:S0\r\nMELODY:*3f2*7d3#a2#a2r2.c2\r\nEND:IMELODY\r\n");
    EXPECT_EQ(out.differingEntries, 0u);
    EXPECT_EQ(out.warnings, std::vector<std::string>{});
    const Read read = ReadText(out.text);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(EntriesOf(read.tune), EntriesOf(tune));
    EXPECT_EQ(read.tune.name, tune.name);
    EXPECT_EQ(read.tune.code, tune.code);
}

TEST(WriteImelody, WritesANoteThatReadingCutIntoEntriesAsOne) {
    // 600 units of c (a whole note at BEAT 50), a half rest of 300, a quarter c.
    const Tune tune =
        TuneOf("Long", {{126, 255}, {126, 255}, {126, 90}, {64, 255}, {64, 45}, {126, 150}});
    const ImelodyText out = WriteImelody(tune, false);
    EXPECT_EQ(out.differingEntries, 0u) << out.text;
    EXPECT_EQ(MelodyOf(out.text).size(), 6u) << out.text;  // three notes of two characters
    EXPECT_EQ(EntriesOf(ReadText(out.text).tune), EntriesOf(tune));
}

TEST(WriteImelody, WritesRestsInARowApartWhereJoinedTheyFitNoValue) {
    // c2 r0. r2 at BEAT 176: 42, 255 and 42 units. No BEAT gives 42 and 297.
    const Tune tune = TuneOf("Rests", {{126, 42}, {64, 255}, {64, 42}});
    const ImelodyText out = WriteImelody(tune, false);
    EXPECT_EQ(out.differingEntries, 0u) << out.text;
    EXPECT_EQ(EntriesOf(ReadText(out.text).tune), EntriesOf(tune));
}

TEST(WriteImelody, WritesTheRestThatStandsForThePauseAnReFileLeftOut) {
    const Tune tune = TuneOf("Rest", {{126, 62}, {128, 31}, {128 - 2, 62}, {64, 62}, {64, 1}});
    const ImelodyText out = WriteImelody(tune, true);
    EXPECT_EQ(out.differingEntries, 0u);
    EXPECT_EQ(MelodyOf(out.text), "c2d3c2r2r2");
}

TEST(WriteImelody, SaysWhatItCannotCarry) {
    // Two equal notes with no pause between them read back with one; no BEAT gives 61, 62, 63
    // and 64 at once.
    const ImelodyText joined = WriteImelody(TuneOf("Joined", {{126, 62}, {126, 62}}), false);
    EXPECT_EQ(joined.differingEntries, 2u);
    EXPECT_EQ(joined.warnings,
              std::vector<std::string>{"no BEAT and note values give every entry back: 2 of 2 "
                                       "entries read back differently (BEAT:120)"});

    const Tune uneven = TuneOf("Uneven", {{126, 61}, {128, 62}, {130, 63}, {131, 64}});
    const ImelodyText out = WriteImelody(uneven, false);
    EXPECT_GT(out.differingEntries, 0u);
    EXPECT_EQ(DifferingEntries(EntriesOf(ReadText(out.text).tune), EntriesOf(uneven)),
              out.differingEntries);
    ASSERT_EQ(out.warnings.size(), 1u);

    Tune named = TuneOf("", {{126, 62}});
    named.name = "Bad\nName\x80";
    const ImelodyText name = WriteImelody(named, false);
    EXPECT_NE(name.text.find("\r\nNAME:BadName\r\n"), std::string::npos);
    EXPECT_EQ(name.differingEntries, 0u);
    EXPECT_EQ(name.warnings,
              std::vector<std::string>{"the tune's name and code cannot come from an iMelody NAME: "
                                       "they are read back as the NAME's first bytes"});
}

TEST(WriteImelody, WritesAnEmptyTuneAsAnEmptyMelody) {
    const ImelodyText out = WriteImelody(TuneOf("Nothing", {}), false);
    EXPECT_EQ(MelodyOf(out.text), "");
    EXPECT_EQ(out.differingEntries, 0u);
    const Read read = ReadText(out.text);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.tune.notes.Empty());
}

// Every real tune that converts, as an RE file read back, written as iMelody and read again,
// gives the same RE file wherever the format can carry it; `differingEntries` says where not.
TEST(WriteImelody, GivesEveryCorpusTuneBackWhereTheFormatCarriesIt) {
    const std::vector<std::string>& lines = testing::CorpusLines();
    ASSERT_FALSE(lines.empty()) << "no corpus at " TUNEWRIGHT_CORPUS_TUNES;
    std::size_t converting = 0;
    std::size_t exact = 0;
    std::size_t sameReFile = 0;
    for (const std::string& line : lines) {
        MemorySource source({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
        Tune tune;
        ReadFailure failure;
        if (!ReadRttl(source, tune, failure)) {
            continue;
        }
        ++converting;

        // The tune as the RTTL reader gives it.
        const ImelodyText out = WriteImelody(tune, false);
        const Read read = ReadText(out.text);
        ASSERT_TRUE(read.ok) << line << Describe(read.failure);
        EXPECT_EQ(DifferingEntries(EntriesOf(read.tune), EntriesOf(tune)), out.differingEntries)
            << line;
        EXPECT_EQ(out.warnings.empty(), out.differingEntries == 0) << line;
        exact += out.differingEntries == 0 ? 1 : 0;

        // The tune as its RE file gives it.
        const testing::Bytes re = ReFileOf(tune, 1);
        Tune fromRe;
        std::int32_t id = 0;
        ReFileDetails details;
        ASSERT_TRUE(ReadReFile(re, fromRe, id, failure, details)) << line;
        const ImelodyText again = WriteImelody(fromRe, details.pauseAdded);
        const Read back = ReadText(again.text);
        ASSERT_TRUE(back.ok) << line;
        if (again.differingEntries == 0) {
            EXPECT_EQ(ReFileOf(back.tune, 1), re) << line << again.text;
            ++sameReFile;
        }
    }
    EXPECT_EQ(converting, 1621u);
    // Of the 72 others, most are tunes whose header's keys stand in another order (the values
    // are taken by position, so "b=130,o=5,d=8" is a tempo of 8) and whose notes of more than
    // 255 units wrapped; no BEAT from 25 to 900 gives their bytes.
    EXPECT_GE(exact, 1549u);
    // An RE file leaves out a tune's last pause, and with it, for one tune, the only duration
    // that no BEAT gives.
    EXPECT_GE(sameReFile, exact);
    std::cout << "[          ] " << exact << " of " << converting
              << " tunes exact as iMelody; RE -> iMelody -> RE the same bytes for " << sameReFile
              << "\n";
}

}  // namespace
}  // namespace tunewright
