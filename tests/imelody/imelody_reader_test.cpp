/*
 * Checks the iMelody reader on texts built in memory: whether a text is recognised as iMelody, the
 * entries, name and code it becomes, the warnings about what was changed or left out, and the
 * reason and place of a failure. Most cases wrap a melody in a small complete file, run it through
 * the reader and compare the whole result, so an extra warning fails a test just as a wrong note
 * does. The failure table relies on the exact byte layout of that wrapper. The last tests cover a
 * source already partly read, the size bound and huge repeat counts.
 */
#include "imelody/imelody_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "imelody_read.h"
#include "support/re_files.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::EntriesOf;
using testing::Read;
using testing::ReadText;
using Entries = std::vector<NoteEntry>;

// `header` stands for whole lines and must bring its own line ends. An empty one drops the BEAT
// line, which puts the melody 10 bytes and one line earlier. Changing any fixed text here shifts
// the offsets expected in kFailures and in the test that starts partway through a source.
std::string File(std::string_view melody, std::string_view header = "BEAT:120\r\n") {
    return "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n" + std::string(header) +
           "MELODY:" + std::string(melody) + "\r\nEND:IMELODY\r\n";
}

// The rejected heads are near misses: one letter short, another BEGIN type, a letter in front, and
// two of the byte order mark's three bytes. The accepted ones include a head that ends right after
// the word, so no line end is needed.
TEST(LooksLikeImelody, TakesBeginImelodyAfterABomAndWhiteSpaceInAnyCase) {
    const struct {
        std::string_view head;
        bool imelody;
    } cases[] = {
        {"BEGIN:IMELODY\r\nVERSION:1.2", true},
        {"begin:iMelody\n", true},
        {"\xEF\xBB\xBF BEGIN:IMELODY", true},
        {"\r\n\t \nBEGIN:IMELODY", true},
        {"BEGIN:IMELODY", true},
        {"BEGIN:IMELOD", false},
        {"BEGIN:VCARD\r\n", false},
        {"X BEGIN:IMELODY", false},
        {"\xEF\xBB BEGIN:IMELODY", false},
        {"Entertainer:d=4,o=5,b=140:8d", false},
        {"MThd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LooksLikeImelody(testing::ToBytes(c.head)), c.imelody) << c.head;
    }
}

TEST(ReadImelody, ReadsNotesRestsOctavesAndTheDefaults) {
    // No BEAT: 120. No prefix: *4, whose a is 135, RTTL's a5; *3f is f4 and *7d is d8.
    const Read read = ReadText(File("a2*3f2*7d2r3*4#a1*5c0", ""));
    ASSERT_TRUE(read.ok) << Describe(read.failure);
    // At 120 a whole note is 30000 / 120 = 250 units, so a quarter is 62.5, cut to 62, and an
    // eighth 31.25, cut to 31. Pitches count semitones from *4c at 126: *3f is 131 - 12 = 119 and
    // *7d is 128 + 36 = 164.
    EXPECT_EQ(EntriesOf(read.tune),
              (Entries{{135, 62}, {119, 62}, {164, 62}, {64, 31}, {136, 125}, {138, 250}}));
    EXPECT_EQ(read.warnings, std::vector<std::string>{});
    // Without a NAME line the name stays empty and the code is four spaces, unlike a three-letter
    // code, which ends in a zero byte.
    EXPECT_EQ(read.tune.name, "");
    EXPECT_EQ(read.tune.code, (std::array<std::uint8_t, 4>{' ', ' ', ' ', ' '}));
}

TEST(ReadImelody, TakesItsNameAsAnRttlTitleAndItsHeaderInAnyCase) {
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the "e" of "The" is one. The control byte is then dropped from the name, and what is
    // left is cut to 12 characters.
    const Read read = ReadText(
        "\xEF\xBB\xBF\r\nbegin:imelody\nname:Th\x01"
        "e Entertainer and more\n"
        "Beat: 250 \nstyle:s0\nmelody: c2 D2\nend:imelody\n");
    ASSERT_TRUE(read.ok) << Describe(read.failure);
    EXPECT_EQ(read.tune.name, "The Entertai");
    EXPECT_EQ(read.tune.code, (std::array<std::uint8_t, 4>{'T', 'H', 'E', 0}));
    EXPECT_EQ(EntriesOf(read.tune), (Entries{{126, 30}, {128, 30}}));
}

// Unknown lines are all counted, but a repeated key is named once and only three names are shown:
// five lines, four keys. A command inside a block counts once however often the block repeats. For
// the high notes, *8c, *8d and *5c are 174, 176 and 138; an octave down they are 162, 164 and 126,
// all within 119 to 164.
TEST(ReadImelody, SaysWhatItLeavesOutOrChanges) {
    const struct {
        const char* label;
        std::string text;
        std::vector<std::string> warnings;
    } cases[] = {
        {"unknown lines",
         "BEGIN:IMELODY\r\nX-FOO:1\r\nMELODY:c2\r\nCHARSET:UTF-8\r\njunk\r\nX-FOO:2\r\n"
         "OTHER:3\r\nEND:IMELODY\r\n",
         {"5 lines that iMelody does not define left out ('X-FOO', 'CHARSET', 'JUNK', ...)"}},
        {"a version of its own",
         File("c2", "VERSION:2.0\r\n"),
         {"VERSION:2.0 is neither 1.0 nor 1.2: the file is read as 1.2"}},
        {"a style of its own",
         File("c2", "STYLE:S7\r\n"),
         {"STYLE:S7 is none of S0, S1 and S2: the notes are read as S0 (natural)"}},
        {"no END",
         "BEGIN:IMELODY\r\nMELODY:c2",
         {"the file ends without END:IMELODY: it may have been cut short"}},
        {"lines after END",
         File("c2") + "MELODY:d2\r\n",
         {"the lines after END:IMELODY are left out"}},
        {"an empty melody", File(""), {"the melody holds no notes or rests"}},
        {"commands only",
         File("ledon(vibeon@3)"),
         {"1 vibration command (vibeon, vibeoff) left out: a tune carries none",
          "1 LED command (ledon, ledoff) left out: a tune carries none",
          "the melody holds no notes or rests"}},
        {"two blocks for ever",
         File("(c2@0)(d2@0)"),
         {"2 repeat blocks marked @0 (for ever) played once"}},
        {"high notes",
         File("*8c2*8d2*5c2"),
         {"the tune is moved down 1 octave, so that all its 3 notes fit f4 to d8"}},
    };
    for (const auto& c : cases) {
        const Read read = ReadText(c.text);
        ASSERT_TRUE(read.ok) << c.label << ": " << Describe(read.failure);
        // The lists must match in order too: the vibration warning comes before the LED one
        // although ledon stands first in the melody.
        EXPECT_EQ(read.warnings, c.warnings) << c.label;
    }
}

// The time rule: 30000 / (BEAT x 2^d), times 3/2, 7/4 or 2/3, truncated once, at least 1.
TEST(ReadImelody, TimesNotesAsOneFractionTruncatedOnce) {
    const Read slow = ReadText(File("c0:c5;", "BEAT:25\r\n"));
    ASSERT_TRUE(slow.ok);
    // 30000 x 7 / (25 x 4) = 2100 units: eight entries of 255 and one of 60; then, after the
    // pause between equal notes, 30000 x 2 / (25 x 32 x 3) = 25.
    Entries expected(8, NoteEntry{126, 255});
    expected.insert(expected.end(), {{126, 60}, {64, 1}, {126, 25}});
    EXPECT_EQ(EntriesOf(slow.tune), expected);

    // The triplet c5 comes to 30000 x 2 / (900 x 32 x 3), less than one unit, and would be
    // truncated to 0; the lower bound of 1 keeps the note.
    const Read fast = ReadText(File("c5;d5", "BEAT:900\r\n"));
    ASSERT_TRUE(fast.ok);
    EXPECT_EQ(EntriesOf(fast.tune), (Entries{{126, 1}, {128, 1}}));
}

struct FailureCase {
    const char* label;
    std::string text;
    std::string reason;
    // Counted in bytes from 0, while line and column count from 1.
    std::uint64_t offset;
    // Line and column stay 0 in the rows whose failure is at the very end of the text, where there
    // is no byte to point at.
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

// GoogleTest finds this by the argument's type, so it must stay in FailureCase's namespace;
// without it a failing row would be shown as raw bytes instead of its label.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

class ReadImelodyFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReadImelodyFails, WithTheReasonAndThePlace) {
    const FailureCase& c = GetParam();
    const Read read = ReadText(c.text);
    // Stops here if the text was read after all, since the failure would then hold nothing worth
    // comparing.
    ASSERT_FALSE(read.ok);
    EXPECT_EQ(read.failure.reason, c.reason);
    EXPECT_EQ(read.failure.offset, c.offset);
    EXPECT_EQ(read.failure.line, c.line);
    EXPECT_EQ(read.failure.column, c.column);
}

// The melody's line in File() starts at byte 55: "MELODY:" is 7 bytes, so its first note is at
// byte 62 of line 5, column 8.
const FailureCase kFailures[] = {
    {"an empty file", "", "the file is empty", 0},
    {"white space only", " \r\n\t\n", "the file holds only white space", 5},
    {"another text", "\r\nEntertainer:d=4,o=5,b=140:8d",
     "the file does not begin with BEGIN:IMELODY", 2, 2, 1},
    {"no MELODY", "BEGIN:IMELODY\r\nBEAT:120\r\nEND:IMELODY\r\n", "the file has no MELODY line", 25,
     3, 1},
    {"no MELODY and no END", "BEGIN:IMELODY\r\nBEAT:120\r\n", "the file ends without a MELODY line",
     25},
    {"two MELODY lines", "BEGIN:IMELODY\nMELODY:c2\nMELODY:d2\n", "a second MELODY line", 24, 3, 1},
    {"two BEGIN lines", "BEGIN:IMELODY\nBEGIN:IMELODY\n", "a second BEGIN line before END:IMELODY",
     14, 2, 1},
    {"a BEAT of 0", File("c2", "BEAT:0\r\n"),
     "BEAT:0 is not a tempo (the format's go from 25 to 900 beats a minute)", 50, 4, 6},
    {"a BEAT of letters", File("c2", "BEAT:fast\r\n"),
     "BEAT:fast is not a tempo (the format's go from 25 to 900 beats a minute)", 50, 4, 6},
    {"a BEAT past 100000", File("c2", "BEAT:100001\r\n"),
     "BEAT:100001 is not a tempo (the format's go from 25 to 900 beats a minute)", 50, 4, 6},
    {"a nested block", File("c2(d2(e2@2)@2)"),
     "a repeat block opens inside another one, which iMelody does not allow", 67, 5, 13},
    {"'@' outside a block", File("c2@2"), "'@' stands outside a repeat block '( ... @n)'", 64, 5,
     10},
    {"')' outside a block", File("c2)"), "')' closes no repeat block", 64, 5, 10},
    {"a block without its count", File("(c2)"), "the repeat block ends without its count '@n'", 65,
     5, 11},
    {"'@' without a count", File("(c2@)"), "'@' is not followed by a repeat count", 65, 5, 11},
    {"a count without ')'", File("(c2@2 d2)"), "the repeat count is not followed by ')'", 68, 5,
     14},
    {"an open block", File("c2(d2e2"), "the melody ends inside the repeat block that opens here",
     64, 5, 10},
    {"not a note", File("c2x2"), "'x' is not a note, a rest or a command of iMelody", 64, 5, 10},
    {"'*9'", File("*9c2"), "'*' is not followed by an octave 0 to 8", 62, 5, 8},
    {"an octave before a rest", File("*5r2"),
     "'*5' is not followed by a note's letter (c, d, e, f, g, a, b)", 64, 5, 10},
    {"a sharp alone", File("#2"), "'#' is not followed by a note's letter (c, d, e, f, g, a, b)",
     63, 5, 9},
    {"no duration", File("c2de2"), "'d' is not followed by a duration 0 to 5", 65, 5, 11},
    {"duration 6", File("*5#c6"), "'*5#c' is not followed by a duration 0 to 5", 66, 5, 12},
    {"no duration at the end", File("c2r"), "'r' is not followed by a duration 0 to 5", 65, 5, 11},
    // Folded lines keep each byte's own place.
    {"a folded melody", "BEGIN:IMELODY\r\nMELODY:c2\r\n d2\r\n\tx2\r\nEND:IMELODY\r\n",
     "'x' is not a note, a rest or a command of iMelody", 32, 4, 2},
};

INSTANTIATE_TEST_SUITE_P(ReadImelody, ReadImelodyFails, ::testing::ValuesIn(kFailures));

TEST(ReadImelody, CountsPlacesFromWhereTheSourceStood) {
    const std::string text = "RTTL text before it\n" + File("c2q");
    const testing::Bytes bytes = testing::ToBytes(text);
    MemorySource source(bytes);
    // Takes exactly the text in front: 19 characters and its line feed. The reader then starts at
    // BEGIN.
    for (int i = 0; i < 20; ++i) {
        source.ReadByte();
    }
    Tune tune;
    std::vector<std::string> warnings;
    ReadFailure failure;
    ASSERT_FALSE(ReadImelody(source, tune, warnings, failure));
    EXPECT_EQ(failure.offset, 20u + 64u);
    EXPECT_EQ(failure.line, 5u);
    EXPECT_EQ(failure.column, 10u);
}

TEST(ReadImelody, RefusesAFileLargerThanItsBoundBeforeReadingIt) {
    std::string text = File("c2");
    // Pads with spaces after END:IMELODY, so the size alone can make the reading fail.
    text.resize(kLargestImelodyFile + 1, ' ');
    const Read read = ReadText(text);
    ASSERT_FALSE(read.ok);
    EXPECT_EQ(read.failure.reason,
              "the file is larger than 64 KiB, far more than any iMelody file");
    // The offset is that of the first byte beyond the bound, counting from 0.
    EXPECT_EQ(read.failure.offset, kLargestImelodyFile);

    // One space fewer gives exactly the bound, which is still accepted.
    text.resize(kLargestImelodyFile);
    EXPECT_TRUE(ReadText(text).ok);
}

// A repeat count of any size costs no more than the tune's entries.
TEST(ReadImelody, BoundsRepeatsByTheTunesEntries) {
    // The first block adds no entries, so a limit on entries alone would not end its rounds. The
    // second count does not fit 32 bits.
    const Read read = ReadText(File("(ledon@999999999)(c5d5@999999999999)e5"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.tune.notes.Size(), kMaxNoteEntries);
    // c5 and d5 alternate, so the 2500th entry is a d, 128, and e5 is never reached. Each lasts
    // 30000 / (120 x 32) = 7.8, cut to 7 units.
    EXPECT_EQ(read.tune.notes.Back(), (NoteEntry{128, 7}));
    // Only the last warning is compared, because ledon brings one of its own. The 2500 x 7 = 17500
    // units make 140.0 s at 8 ms a unit.
    EXPECT_EQ(read.warnings.back(),
              "the melody is longer than the 2500 notes and pauses an RE file holds: it is cut "
              "after 140.0 s");
}

}  // namespace
}  // namespace tunewright
