/*
 * Pins down how RTTL text becomes a tune: the note table, the name and the four-byte code, or else
 * a reason and a byte offset. Read runs ReadRttl over bytes held in memory, and the tests inspect
 * the ReadResult it hands back. Two parameterised suites share that path, ReadsNotes for text that
 * must convert and RejectsSource for text that must not, each driven by a table of labelled cases.
 * Plain tests cover the title, the size limit of the note table and what the byte source does at
 * its end.
 */
#include "conversion/rttl_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/byte_source.h"
#include "common/errors.h"

namespace tunewright {
namespace {

using Entries = std::vector<NoteEntry>;

// The tests look at tune only when ok is true and at failure only when it is false.
struct ReadResult {
    bool ok = false;
    Tune tune;
    ReadFailure failure;
};

// Nothing is caught here, so an exception that left ReadRttl would fail the test: a malformed text
// has to come back as false with the failure filled in. The source ends with this call, so the
// result must not refer to it.
ReadResult Read(std::string_view text) {
    MemorySource source({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    ReadResult result;
    result.ok = ReadRttl(source, result.tune, result.failure);
    return result;
}

// Copies the entries into a vector, which can be compared with a case's expected list in one
// EXPECT_EQ.
Entries EntriesOf(const Tune& tune) {
    const auto entries = tune.notes.Entries();
    return {entries.begin(), entries.end()};
}

// Sources that read successfully, and the note table each gives.
struct NotesCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold no spaces or
    // punctuation.
    const char* label;
    // Duration digits are tested in a fixed order and a later match replaces an earlier one: 12c
    // has duration 2, 24d duration 4. A dot counts only before the octave digit: at tempo 100,
    // "4c." gives 45000 / 400 = 112, while "4d5." stays at 30000 / 400 = 75.
    std::string_view source;
    // Each entry is a tone code and a length. Code 64 is a pause; {64, 1} is the one inserted
    // between two equal tones so that they sound apart, and written pauses in a row get none.
    Entries entries;
};

// GoogleTest finds this overload through the parameter's type; without it, a case would be printed
// as raw bytes.
void PrintTo(const NotesCase& c, std::ostream* out) {
    *out << c.label;
}

class ReadsNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ReadsNotes, GivesTheEntries) {
    const ReadResult result = Read(GetParam().source);
    // Stops here on a failed read, so that the reason is shown instead of a confusing difference
    // between tables.
    ASSERT_TRUE(result.ok) << Describe(result.failure);
    EXPECT_EQ(EntriesOf(result.tune), GetParam().entries);
}

// Codes rise by one per semitone from c5 = 126, so d, e and f are 128, 130 and 131. A quarter note
// at tempo 120 lasts 30000 / (120 x 4) = 62.5, cut to 62.
const Entries kCdefAt120 = {{126, 62}, {128, 62}, {130, 62}, {131, 62}};

// Lengths are cut to whole numbers and then to their low byte: 1c at tempo 63 gives 30000 / 63 =
// 476, kept as 220, and dotted 45000 / 63 = 714, kept as 202. A quotient of 0 becomes 1. Tempo
// times duration wraps as a signed 32-bit number: 4294967295 x 1 is -1, and the low byte of -30000
// is 208. Header values go by position, not letter: o=6,d=8 means duration 6 and octave 8, so c is
// 162 with length 30000 / 600 = 50.
INSTANTIATE_TEST_SUITE_P(
    RttlReader, ReadsNotes,
    ::testing::Values(
        NotesCase{"LineEndAfterLastNote", "Test:d=4,o=5,b=120:c,d,e,f\n", kCdefAt120},
        NotesCase{"NoLineEnd", "Test:d=4,o=5,b=120:c,d,e,f", kCdefAt120},
        NotesCase{"RepeatsSplitByPausesPausesNot",
                  "R:d=8,o=5,b=100:c,c,c,d,d,p,p,e",
                  {{126, 37},
                   {64, 1},
                   {126, 37},
                   {64, 1},
                   {126, 37},
                   {128, 37},
                   {64, 1},
                   {128, 37},
                   {64, 37},
                   {64, 37},
                   {130, 37}}},
        NotesCase{"HeaderValuesByPosition", "Sw:o=6,d=8,b=100:c", {{162, 50}}},
        NotesCase{"DurationsAtTempo63",
                  "T:d=4,o=5,b=63:1c,2d,4c,8d,16c,32d",
                  {{126, 220}, {128, 238}, {126, 119}, {128, 59}, {126, 29}, {128, 14}}},
        NotesCase{"LowestAndHighestPitch", "T:d=4,o=5,b=120:f4,d8", {{119, 62}, {164, 62}}},
        NotesCase{"SharpsAndSemitones",
                  "T:d=4,o=5,b=120:c#,d#,f#,g#,a#,b",
                  {{127, 62}, {129, 62}, {132, 62}, {134, 62}, {136, 62}, {137, 62}}},
        NotesCase{"DotBeforeOctaveOnly",
                  "T:d=4,o=5,b=100:4c.,4d5.,e",
                  {{126, 112}, {128, 75}, {130, 75}}},
        NotesCase{"DottedSharpWithOctave", "T:d=4,o=5,b=100:8c#.6", {{139, 56}}},
        NotesCase{"DigitOutside4To8IsSkipped", "T:d=4,o=5,b=120:c9,d", {{126, 62}, {128, 62}}},
        NotesCase{"PrefixTestsInOrder", "T:d=4,o=5,b=120:12c,24d", {{126, 125}, {128, 62}}},
        NotesCase{"NoSeparatorNeeded", "T:d=4,o=5,b=120:cd,e", {{126, 62}, {128, 62}, {130, 62}}},
        // The end is tested after each note, so a letter that ends a note as the last byte is
        // never read as a note of its own.
        NotesCase{"LastByteEndingANoteIsNotANote", "T:d=4,o=5,b=120:cd", {{126, 62}}},
        NotesCase{"OnlySeparatorsAfterTempo", "abc:d=4,o=5,b=100:\n", {}},
        NotesCase{"NoNotesWithTempoZero", "Z:d=4,o=5,b=0:\r\n", {}},
        NotesCase{"UpperCaseNotesReadAsLowerCase",
                  "X:d=4,o=5,b=100:C,D#6,P,8E\n",
                  {{126, 75}, {141, 75}, {64, 75}, {130, 37}}},
        NotesCase{"HIsTheGermanB", "T:d=4,o=5,b=120:h,b", {{137, 62}, {64, 1}, {137, 62}}},
        // e# is f, b# and h# the c of the next octave: a repeat of the same sound is split.
        NotesCase{"SharpsReadAsTheySound",
                  "T:d=4,o=5,b=120:e#,f,b#,c6,8H#.4,b#7,e#4",
                  {{131, 62},
                   {64, 1},
                   {131, 62},
                   {138, 62},
                   {64, 1},
                   {138, 62},
                   {126, 46},
                   {162, 62},
                   {119, 62}}},
        NotesCase{"QuotientPast255KeepsLowByte", "T:d=4,o=5,b=63:1c.", {{126, 202}}},
        NotesCase{"TinyQuotientBecomesOne", "T:d=4,o=5,b=2000:32c", {{126, 1}}},
        NotesCase{"TempoWrapsNegative", "T:d=1,o=5,b=4294967295:c", {{126, 208}}},
        NotesCase{"DefaultOctaveOnlyOverridden", "T:d=4,o=3,b=120:c5", {{126, 62}}},
        NotesCase{"HeaderRunsIntoNotes", "T:d=4,o=5,b=112b6,p", {{149, 66}, {64, 66}}}),
    [](const auto& test) { return std::string(test.param.label); });

// Sources that do not fit the notation, with the reason and the offset reported.
struct FailureCase {
    const char* label;
    std::string_view source;
    // Compared as exact text, so rewording a message in the reader means changing it here too.
    std::string_view reason;
    // Counted in bytes from 0; when the text ends too early it equals the text's length.
    std::uint64_t offset;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

class RejectsSource : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RejectsSource, SaysWhyAndWhere) {
    const ReadResult result = Read(GetParam().source);
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.failure.reason, GetParam().reason);
    EXPECT_EQ(result.failure.offset, GetParam().offset);
}

// In "T:d=4,o=5,b=100:" the header fills bytes 0 to 15, so the first note starts at 16. A bad
// octave or pitch is reported at the note's letter, a missing '2' at the byte after the '3'. A bad
// default octave is harmless until a note relies on it: with o=3, c5 passes and the d at 19 fails,
// and even a pause needs a valid one. A zero length can also come from wrapping: 1073741824 x 4 is
// 2^32, which becomes 0.
INSTANTIATE_TEST_SUITE_P(
    RttlReader, RejectsSource,
    ::testing::Values(
        FailureCase{"Empty", "", "the file is empty", 0},
        FailureCase{"NoColon", "Title", "no ':' ends the title", 5},
        FailureCase{"EndsAtTitleColon", "Title:", "nothing follows the title", 6},
        FailureCase{"NoEquals", "T:DGA+CBA",
                    "no '=' followed by a value gives the default duration", 9},
        FailureCase{"EqualsLast", "T:d=4,o=", "no '=' followed by a value gives the default octave",
                    8},
        FailureCase{"EndsAfterTempo", "abc:d=4,o=5,b=100:", "the file ends right after the tempo",
                    18},
        FailureCase{"EndsInPrefix16", "T:d=4,o=5,b=100:16",
                    "the file ends inside the duration prefix '16'", 18},
        FailureCase{"EightLast", "T:d=4,o=5,b=100:c,8",
                    "the file ends inside the duration prefix '8'", 19},
        FailureCase{"ThreeWithoutTwo", "T:d=4,o=5,b=100:3c", "'3' is not followed by '2'", 17},
        FailureCase{"ThreeInsideNote", "T:d=4,o=5,b=100:c3,", "'3' is not followed by '2'", 18},
        FailureCase{"OctaveTooHigh", "T:d=4,o=9,b=100:c5,d", "octave 9 is outside 4..8", 19},
        FailureCase{"DefaultOctaveForPause", "T:d=4,o=3,b=100:p", "octave 3 is outside 4..8", 16},
        FailureCase{"LaterNoteOnBadDefault", "T:d=4,o=3,b=100:c5,d", "octave 3 is outside 4..8",
                    19},
        FailureCase{"BelowF4", "T:d=4,o=4,b=100:e", "note 'e' of octave 4 is outside f4..d8", 16},
        FailureCase{"CAtOctave4", "T:d=4,o=4,b=100:c", "note 'c' of octave 4 is outside f4..d8",
                    16},
        FailureCase{"AboveD8", "T:d=4,o=5,b=100:d#8", "note 'd#' of octave 8 is outside f4..d8",
                    16},
        FailureCase{"BSharpAboveD8", "T:d=4,o=5,b=100:b#8",
                    "note 'b#' of octave 8 is outside f4..d8", 16},
        FailureCase{"PauseSharp", "T:d=4,o=5,b=100:p#", "'p#' is not a note name", 16},
        FailureCase{"PrefixWithoutName", "T:d=4,o=5,b=100:8,c", "',' is not a note name", 17},
        FailureCase{"TempoZero", "T:d=4,o=5,b=0:c", "the note has no length (tempo 0 x duration 4)",
                    14},
        FailureCase{"DefaultDurationZero", "T:d=0,o=5,b=100:8c,d",
                    "the note has no length (tempo 100 x duration 0)", 19},
        FailureCase{"ProductWrapsToZero", "T:d=4,o=5,b=1073741824:c",
                    "the note has no length (tempo 1073741824 x duration 4)", 23}),
    [](const auto& test) { return std::string(test.param.label); });

// The name keeps at most 12 characters and drops control bytes below 0x20 and bytes beyond ASCII,
// while 0x7F stays. The code is taken from the first four characters kept, each with bit 0x20
// cleared: 'a' (0x61) gives 0x41, '1' (0x31) gives 0x11 and a space gives 0x00. Missing characters
// are filled with plain spaces, 0x20, which are not masked.
TEST(RttlReader, TitleGivesNameAndMaskedCode) {
    struct Case {
        std::string_view source;
        std::string_view name;
        std::array<std::uint8_t, 4> code;
    };
    const Case cases[] = {
        {"Test:d=4,o=5,b=120:\n", "Test", {'T', 'E', 'S', 'T'}},
        {"ab:d=4,o=5,b=120:\n", "ab", {'A', 'B', ' ', ' '}},
        {":d=4,o=5,b=120:\n", "", {' ', ' ', ' ', ' '}},
        {"1 a9:d=4,o=5,b=120:\n", "1 a9", {0x11, 0x00, 0x41, 0x19}},
        {"abcdefghijklmnopqrstuvwxyz0123:d=4,o=5,b=120:\n", "abcdefghijkl", {'A', 'B', 'C', 'D'}},
        {"\xE9t\x01\xE9\r\n\x7F:d=4,o=5,b=120:\n", "t\x7F", {'T', 0x5F, ' ', ' '}},
    };
    for (const Case& c : cases) {
        const ReadResult result = Read(c.source);
        ASSERT_TRUE(result.ok) << c.source;
        EXPECT_EQ(result.tune.name, c.name);
        EXPECT_EQ(result.tune.code, c.code) << c.source;
    }
}

TEST(RttlReader, RefusesATuneLongerThanTheTable) {
    // 1250 notes of c alternating with d need 2500 entries; one more repeat needs a pause too.
    std::string fits = "T:d=4,o=5,b=120:";
    // Neighbouring notes differ, so no separating pauses are added: 1250 passes of two notes make
    // exactly 2500 entries.
    for (int i = 0; i < 1250; ++i) {
        fits += "c,d,";
    }
    const ReadResult full = Read(fits);
    ASSERT_TRUE(full.ok) << Describe(full.failure);
    EXPECT_EQ(full.tune.notes.Size(), kMaxNoteEntries);

    // The trailing comma added no note, so this 'e' is entry 2501, the first that does not fit.
    const ReadResult over = Read(fits + "e");
    ASSERT_FALSE(over.ok);
    EXPECT_EQ(over.failure.reason, "the tune needs more than 2500 entries");

    std::string repeats = "T:d=4,o=5,b=120:";
    for (int i = 0; i < 1251; ++i) {
        repeats += "c,";  // every repeat takes a separating pause: 2501 entries
    }
    // The 1251 notes alone would fit; it is the 1250 pauses between them that pass the limit.
    EXPECT_FALSE(Read(repeats).ok);
}

// The byte source has no end marker to return, so a reader must test for the end before each byte
// it takes.
TEST(RttlReader, ReadingPastTheEndIsAnIoError) {
    MemorySource source({});
    EXPECT_THROW(source.ReadByte(), IoError);
}

}  // namespace
}  // namespace tunewright
