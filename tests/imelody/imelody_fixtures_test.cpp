// iMelody files read into tunes: those Gammu made from real tunes of the corpus, each beside the
// RTTL text it came from (tests/data/imelody/gammu), and hand-written ones for what Gammu does not
// write (tests/data/imelody/hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/byte_source.h"
#include "imelody_read.h"
#include "rttl/rttl_reader.h"
#include "support/re_files.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

namespace fs = std::filesystem;
using testing::EntriesOf;
using testing::Read;
using testing::ReadFixture;
using testing::ReFileOf;
using Entries = std::vector<NoteEntry>;

const fs::path kFixtures = fs::path(TUNEWRIGHT_TEST_DATA) / "imelody";

// Each Gammu file reads into the same tune, and so the same RE file, as the text it came from.
TEST(ImelodyFixtures, GammuFilesGiveTheTunesOfTheirRttlTexts) {
    int files = 0;
    for (const fs::path& text : testing::InputsIn(kFixtures / "gammu")) {
        if (text.extension() != ".txt") {
            continue;
        }
        const testing::Bytes source = testing::ReadFile(text.string());
        MemorySource rttl(source);
        Tune expected;
        ReadFailure failure;
        ASSERT_TRUE(ReadRttl(rttl, expected, failure)) << text << ": " << failure.reason;

        fs::path imy = text;
        imy.replace_extension(".imy");
        const Read read = ReadFixture(imy);
        ASSERT_TRUE(read.ok) << imy << ": " << Describe(read.failure);
        EXPECT_EQ(read.warnings, std::vector<std::string>{}) << imy;
        EXPECT_EQ(EntriesOf(read.tune), EntriesOf(expected)) << imy;
        EXPECT_EQ(read.tune.name, expected.name) << imy;
        EXPECT_EQ(ReFileOf(read.tune, 7), ReFileOf(expected, 7)) << imy;
        ++files;
    }
    EXPECT_GE(files, 12);
}

struct HandCase {
    const char* file;
    const char* name;
    Entries entries;
    std::vector<std::string> warnings;
};

void PrintTo(const HandCase& c, std::ostream* out) {
    *out << c.file;
}

// Pitch codes: *4c is 126, a semitone each up to *4b at 137; 62 units are a quarter at BEAT 120.
const HandCase kHandCases[] = {
    {"repeats.imy",
     "Repeats",
     // c2 (d2 e2 @2) r2 (a2 @3): the equal a's of a block's rounds are parted as RTTL parts them.
     {{126, 62},
      {128, 62},
      {130, 62},
      {128, 62},
      {130, 62},
      {64, 62},
      {135, 62},
      {64, 1},
      {135, 62},
      {64, 1},
      {135, 62}},
     {}},
    {"flats.imy",
     "Flats",
     // &e &g &a &b, *5&d, *5&c (the b below), #b (the c above), *3#e (f4, the lowest).
     {{129, 62}, {132, 62}, {134, 62}, {136, 62}, {139, 62}, {137, 62}, {138, 62}, {119, 62}},
     {}},
    {"triplets.imy",
     "Triplets",
     // BEAT:100. An eighth triplet is 30000 x 2 / (100 x 8 x 3) = 25 units; plain 37 (37.5),
     // dotted 56 (56.25), double-dotted 65 (65.625); a whole triplet rest 200; a whole note 300,
     // cut into 255 and 45.
     {{126, 25},
      {128, 25},
      {130, 25},
      {126, 37},
      {128, 56},
      {130, 65},
      {64, 200},
      {133, 255},
      {133, 45}},
     {}},
    {"folded.imy",
     "Folded Line",
     // NAME, BEAT:1|20 and MELODY folded over CR LF and LF, with a space and a tab.
     {{126, 62}, {128, 62}, {130, 62}, {131, 62}, {133, 62}, {135, 62}, {137, 62}},
     {}},
    {"staccato.imy",
     "Staccato",
     // S2: each note sounds half its length (at least a unit) and rests the rest; c2 c2 need no
     // pause between them then. d5 is 7 units: 3 and 4. e1 is 125 units: 62 and 63.
     {{126, 31}, {64, 31}, {126, 31}, {64, 31}, {128, 3}, {64, 4}, {64, 62}, {130, 62}, {64, 63}},
     {}},
    {"continuous.imy",
     "Continuous",
     // S1 joins notes as RTTL does: a unit's pause between equal notes, none after a rest.
     {{126, 62}, {64, 1}, {126, 62}, {128, 62}, {64, 62}, {128, 62}},
     {}},
    {"forever.imy",
     "Forever",
     {{126, 62}, {128, 62}, {130, 62}},
     {"1 repeat block marked @0 (for ever) played once"}},
    {"commands.imy",
     "Commands",
     {{126, 62}, {128, 62}, {130, 62}, {131, 62}, {133, 62}, {64, 1}, {133, 62}},
     {"4 volume changes (V+, V-, Vn) left out: a tune carries none",
      "2 vibration commands (vibeon, vibeoff) left out: a tune carries none",
      "2 backlight commands (backon, backoff) left out: a tune carries none",
      "2 LED commands (ledon, ledoff) left out: a tune carries none"}},
    {"octaves.imy",
     "Low",
     // *1c *1g *2c *0c *8c: four octaves up fit four of them (five fit no more), and *8c, 174
     // after the move, is folded down to 162.
     {{138, 62}, {145, 62}, {150, 62}, {126, 62}, {162, 62}},
     {"the tune is moved up 4 octaves, so that 4 of its 5 notes fit f4 to d8",
      "1 note outside f4 to d8 moved by octaves into it"}},
};

class HandFixtures : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandFixtures, GiveTheirEntriesAndWarnings) {
    const HandCase& c = GetParam();
    const Read read = ReadFixture(kFixtures / "hand" / c.file);
    ASSERT_TRUE(read.ok) << Describe(read.failure);
    EXPECT_EQ(read.tune.name, c.name);
    EXPECT_EQ(EntriesOf(read.tune), c.entries);
    EXPECT_EQ(read.warnings, c.warnings);
}

INSTANTIATE_TEST_SUITE_P(ImelodyFixtures, HandFixtures, ::testing::ValuesIn(kHandCases));

// (c5 d5 @2000) makes 4000 entries: the tune keeps the first 2500, 7 units each.
TEST(ImelodyFixtures, ALongerMelodyIsCutAtTheTunesLastEntry) {
    const Read read = ReadFixture(kFixtures / "hand" / "long.imy");
    ASSERT_TRUE(read.ok) << Describe(read.failure);
    ASSERT_EQ(read.tune.notes.Size(), kMaxNoteEntries);
    for (std::size_t i = 0; i < kMaxNoteEntries; ++i) {
        EXPECT_EQ(read.tune.notes.Entries()[i],
                  (NoteEntry{i % 2 == 0 ? std::uint8_t{126} : std::uint8_t{128}, 7}))
            << i;
    }
    EXPECT_EQ(read.warnings, std::vector<std::string>{
                                 "the melody is longer than the 2500 notes and pauses an RE file "
                                 "holds: it is cut after 140.0 s"});
}

}  // namespace
}  // namespace tunewright
