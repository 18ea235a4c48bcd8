/*
 * Checks how RTTL text becomes a tune: the notes and pauses it gives, the name and code taken from
 * its title, and the exact message shown when it cannot be read. Most tests go through Read, which
 * wraps a text held in memory in a MemorySource, hands it to ReadRttl and returns the outcome, the
 * tune and the failure together. Two tables of cases drive the parameterized tests, one for texts
 * that read and one for texts that are refused. The remaining tests cover transposing, counting
 * the tunes of a collection, the size limit of the note table and a read past the end of a source.
 */
#include "rttl/rttl_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "files/byte_source.h"
#include "rttl/collection.h"
#include "support/re_files.h"
#include "support/worked_re_files.h"

namespace tunewright {
namespace {

using testing::EntriesOf;
using Entries = std::vector<NoteEntry>;

// Everything one read gives. It outlives the text it came from: a caller may pass a temporary
// string, as the test of the table limit does, so nothing in here may refer back to the source.
struct ReadResult {
    bool ok = false;
    Tune tune;
    ReadFailure failure;
};

// With the default options no move is asked for, and that is not the same as a move of 0: pauses
// then have their octave checked too, while {0} exempts them.
ReadResult Read(std::string_view text, const RttlOptions& options = {}) {
    // The source gets a pointer and a size, not a terminated string, so a text may hold NUL bytes
    // and needs no end mark. The cast is there because the source works on unsigned bytes.
    MemorySource source({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    ReadResult result;
    result.ok = ReadRttl(source, result.tune, result.failure, options);
    return result;
}

// Sources that read successfully, and the note table each gives.
struct NotesCase {
    // Becomes the last part of the test's name through the lambda that ends the suite, so it must
    // be unique within the suite and hold just letters and digits, without spaces.
    const char* label;
    std::string_view source;
    // Pitch code and duration of each entry. Code 126 is c5 and every semitone adds one, so c6 is
    // 138; 64 is a pause. The durations equal 30000 / (tempo * note value) with the fraction cut
    // off, or 45000 in place of 30000 for a dotted note: an eighth at b=100 is 30000 / 800 = 37,
    // and dotted it is 45000 / 800 = 56. Dotting the already cut 37 would give 55, so the order of
    // the steps matters.
    Entries entries;
};

// googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of NotesCase. Without it a failing case would be shown as a dump of the
// struct's bytes.
void PrintTo(const NotesCase& c, std::ostream* out) {
    *out << c.label;
}

// An empty fixture that ties the test body to one parameter type; the refused sources need their
// own, since their cases have another type.
class ReadsNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ReadsNotes, GivesTheEntries) {
    const ReadResult result = Read(GetParam().source);
    // Stops here on a failed read, so that the message is the reader's own reason and not a
    // confusing difference between note tables.
    ASSERT_TRUE(result.ok) << Describe(result.failure);
    EXPECT_EQ(EntriesOf(result.tune), GetParam().entries);
}

// Quarter notes at b=120: 30000 / 480 is 62.5, cut to 62. Two cases share the table to show that a
// line end after the last note changes nothing.
const Entries kCdefAt120 = {{126, 62}, {128, 62}, {130, 62}, {131, 62}};

// Several cases pin down arithmetic that looks odd. Header values count by position, so "o=6,d=8"
// means duration 6 and octave 8: 30000 / 600 = 50, at c8. A duration is kept as its low byte: 1c.
// at b=63 gives 714, and 714 - 512 = 202. A tempo of 4294967295 wraps to -1, giving -30000, whose
// low byte is 208. A quotient of 0 becomes 1. In "12c" the 2 decides, giving a half note of 125. A
// dot counts before the octave digit, not after it.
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

// Sources that do not fit the notation, and what a user reads about each: the reason, then the
// byte offset, and the line and column when the place lies after a line end.
struct FailureCase {
    const char* label;
    // A view with its own length, so that the case with a NUL byte can state its 19 bytes; made
    // from the bare literal, the view would end at the NUL.
    std::string_view source;
    // The whole text that Describe gives, compared exactly: a changed word in a message of the
    // reader needs the same change here. It is a std::string because some cases join it from
    // shared pieces.
    std::string described;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

// Used by two suites below, whose cases differ only in what the message is expected to show.
class RejectsSource : public ::testing::TestWithParam<FailureCase> {};

// Compares the described failure and not its separate fields, so the reason, the place and any
// hint are checked in the order in which a user reads them.
TEST_P(RejectsSource, SaysWhyAndWhere) {
    const ReadResult result = Read(GetParam().source);
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(Describe(result.failure), GetParam().described);
}

// The shared end of the messages about an unknown note name. The cases turn it into a std::string
// first, since + does not join a literal and a string_view.
constexpr std::string_view kNoteNames =
    "notes are c, d, e, f, g, a and b (or h), each with or without '#', and p is a pause";

INSTANTIATE_TEST_SUITE_P(
    RttlReader, RejectsSource,
    ::testing::Values(
        // An empty file has no place to name.
        FailureCase{"Empty", "", "the file is empty"},
        FailureCase{"NoColon", "Title",
                    "the file has no ':' after the title, so it holds no d=, o= and b= values "
                    "and no notes at byte 5"},
        FailureCase{"EndsAtTitleColon", "Title:",
                    "the file ends right after the title's ':'; the d=, o= and b= values and the "
                    "notes are missing at byte 6"},
        FailureCase{"NoEquals", "T:DGA+CBA", "the header has no d=, o= and b= values at byte 9"},
        FailureCase{"EqualsLast", "T:d=4,o=",
                    "the header stops after its first value (d=); the o= and b= values are "
                    "missing at byte 8"},
        FailureCase{"NoTempo", "T:d=4,o=5:c",
                    "the header stops after its second value (o=); the b= value is missing at "
                    "byte 11"},
        FailureCase{"EndsAfterTempo", "abc:d=4,o=5,b=100",
                    "the file ends right after the b= value; a ':' and the notes should follow it "
                    "at byte 17"},
        FailureCase{"EndsAfterHeader", "abc:d=4,o=5,b=100:",
                    "the file ends right after the header's ':'; the notes are missing at byte 18"},
        FailureCase{"EndsInPrefix16", "T:d=4,o=5,b=100:16",
                    "the file ends after the duration '16', before the note's name at byte 18"},
        FailureCase{"EightLast", "T:d=4,o=5,b=100:c,8",
                    "the file ends after the duration '8', before the note's name at byte 19"},
        FailureCase{"ThreeWithoutTwo", "T:d=4,o=5,b=100:3c",
                    "'3' is neither a duration (1, 2, 4, 8, 16, 32) nor an octave (4 to 8) at "
                    "byte 16"},
        FailureCase{"ThreeInsideNote", "T:d=4,o=5,b=100:c3,",
                    "'3' is neither a duration (1, 2, 4, 8, 16, 32) nor an octave (4 to 8) at "
                    "byte 17"},
        FailureCase{"OctaveTooHigh", "T:d=4,o=9,b=100:c5,d",
                    "the default octave o=9 is outside 4 to 8, and the note has no octave of its "
                    "own at byte 19"},
        FailureCase{"DefaultOctaveForPause", "T:d=4,o=3,b=100:p",
                    "the default octave o=3 is outside 4 to 8, and the note has no octave of its "
                    "own at byte 16"},
        FailureCase{"LaterNoteOnBadDefault", "T:d=4,o=3,b=100:c5,d",
                    "the default octave o=3 is outside 4 to 8, and the note has no octave of its "
                    "own at byte 19; moving it up 2 octaves fits: --transpose 24"},
        FailureCase{"BelowF4", "T:d=4,o=4,b=100:e",
                    "the note e4 is too low: notes go from f4 up to d8 at byte 16; moving it up an "
                    "octave fits: --transpose 12"},
        FailureCase{"CAtOctave4", "T:d=4,o=4,b=100:8c",
                    "the note c4 is too low: notes go from f4 up to d8 at byte 17; moving it up an "
                    "octave fits: --transpose 12"},
        FailureCase{
            "AboveD8", "T:d=4,o=5,b=100:d#8",
            "the note d#8 is too high: notes go from f4 up to d8 at byte 16; moving it down "
            "an octave fits: --transpose -12"},
        FailureCase{
            "BSharpAboveD8", "T:d=4,o=5,b=100:b#8",
            "the note b#8 is too high: notes go from f4 up to d8 at byte 16; moving it down "
            "an octave fits: --transpose -12"},
        FailureCase{"LetterAfterPrefix", "T:d=4,o=5,b=100:8x",
                    "'x' is not a note name; " + std::string(kNoteNames) + " at byte 17"},
        FailureCase{"PauseSharp", "T:d=4,o=5,b=100:p#",
                    "'p#' is not a note name: a pause 'p' takes no '#' at byte 16"},
        FailureCase{"PrefixWithoutName", "T:d=4,o=5,b=100:8,c",
                    "',' stands where the note's name should follow its duration at byte 17"},
        // Bytes that show as nothing are named in words, as in a tune wrapped inside a note.
        FailureCase{"WrappedInsideANote", "T:d=4,o=5,b=100:c,8\r\nf#,d\r\n",
                    "a line break (CR) stands where the note's name should follow its duration "
                    "at byte 19"},
        FailureCase{"LineFeedAfterPrefix", "T:d=4,o=5,b=100:c,\n8\nf",
                    "a line break (LF) stands where the note's name should follow its duration "
                    "at byte 20 (line 2, column 2)"},
        FailureCase{"TabAfterPrefix", "T:d=4,o=5,b=100:4\tc",
                    "a tab stands where the note's name should follow its duration at byte 17"},
        FailureCase{"NulAfterPrefix", std::string_view("T:d=4,o=5,b=100:4\0c", 19),
                    "a NUL byte stands where the note's name should follow its duration at byte "
                    "17"},
        FailureCase{"ControlAfterPrefix", "T:d=4,o=5,b=100:4\x01#",
                    "the control character 0x01 followed by '#' stands where the note's name "
                    "should follow its duration at byte 17"},
        FailureCase{"EndsAfterHeaderLineEnd", "abc:d=4,o=5,b=100\n",
                    "the file ends right after the header, with a line break (LF); the notes are "
                    "missing at byte 18"},
        FailureCase{"TempoZero", "T:d=4,o=5,b=0:c",
                    "the tempo b=0 gives the notes no length at byte 14"},
        FailureCase{"DefaultDurationZero", "T:d=0,o=5,b=100:8c,d",
                    "the default duration d=0 gives a note without a duration of its own no "
                    "length at byte 19"},
        FailureCase{"ProductWrapsToZero", "T:d=4,o=5,b=1073741824:c",
                    "the tempo b=1073741824 is too large: times the duration 4 it leaves the note "
                    "no length at byte 23"},
        // Places after a line end also give their line and column; the end of the file does not.
        FailureCase{"SecondLine", "T:d=4,o=5,b=100:\nc,8x",
                    "'x' is not a note name; " + std::string(kNoteNames) +
                        " at byte 20 (line 2, column 4)"},
        FailureCase{"NoteEndedByItsLineEnd", "T:d=4,o=3,b=100:\r\nc5,\r\nd\n",
                    "the default octave o=3 is outside 4 to 8, and the note has no octave of its "
                    "own at byte 23 (line 3, column 1); moving it up 2 octaves fits: --transpose "
                    "24"},
        FailureCase{"ThreeBeforeALineEnd", "T:d=4,o=5,b=100:\nc,e,3\nc",
                    "'3' is neither a duration (1, 2, 4, 8, 16, 32) nor an octave (4 to 8) at "
                    "byte 21 (line 2, column 5)"},
        FailureCase{"HeaderOnItsOwnLine", "T:\nd=4,\no=5,\nb=0:\nc",
                    "the tempo b=0 gives the notes no length at byte 18 (line 5, column 1)"},
        FailureCase{"EndAfterALineEnd", "T:\nd=4,o=5\n",
                    "the header stops after its second value (o=); the b= value is missing at "
                    "byte 11"}),
    [](const auto& test) { return std::string(test.param.label); });

// What a failure's reason adds after the place: the octaves that would fit a tune out of
// range, and what a collection is; nothing where neither holds.
constexpr std::string_view kSplitHint =
    "tunes, one a line: `tunewright-cli split` makes one file of each";

// The prefix must differ from the other suite's, because both use the same fixture. A move is
// offered when the whole tune fits after it: c4, g4 and c6 are codes 114, 121 and 138, and 12 more
// puts them all within 119 to 164. From c4 to d8 is 50 semitones, but the range spans 45, so no
// move can help there. In a collection the second line's header is read as notes: the 4 of its
// "d=4," passes for a duration, and the comma after it is where reading fails.
INSTANTIATE_TEST_SUITE_P(
    Hints, RejectsSource,
    ::testing::Values(
        FailureCase{"TheWholeTuneMoves", "T:d=4,o=4,b=100:c,p,g,c6",
                    "the note c4 is too low: notes go from f4 up to d8 at byte 16; moving it up "
                    "an octave fits: --transpose 12"},
        FailureCase{"UpFromOctaveZero", "T:d=4,o=0,b=100:c,p,g",
                    "the default octave o=0 is outside 4 to 8, and the note has no octave of its "
                    "own at byte 16; moving it up 5 octaves fits: --transpose 60"},
        // The whole tune counts: a move that fits the first note out of range but not a later
        // one is not offered.
        FailureCase{"TooWideForAnyMove", "T:d=4,o=4,b=100:c,d8",
                    "the note c4 is too low: notes go from f4 up to d8 at byte 16"},
        FailureCase{"OtherFailureLater", "T:d=4,o=4,b=100:c,8x",
                    "the note c4 is too low: notes go from f4 up to d8 at byte 16"},
        FailureCase{"FurtherThanTransposeGoes", "T:d=4,o=99,b=100:c",
                    "the default octave o=99 is outside 4 to 8, and the note has no octave of its "
                    "own at byte 17"},
        FailureCase{"OnlyAPauseOutOfRange", "T:d=4,o=3,b=100:c5,p,d5",
                    "the default octave o=3 is outside 4 to 8, and the note has no octave of its "
                    "own at byte 19; every note fits as it is, and --transpose 0 leaves the "
                    "pauses out of the check"},
        FailureCase{"Collection", "A:d=4,o=5,b=100:c,d\nBee:d=4,o=5,b=100:e\nC:d=8,o=5,b=100:f\n",
                    "',' stands where the note's name should follow its duration at byte 27 "
                    "(line 2, column 8); it holds 3 " +
                        std::string(kSplitHint)},
        // CR LF, blank lines, a title with a second ':', a last line without its line end.
        FailureCase{"CollectionAsShared",
                    "A:d=4,o=5,b=100:c\r\n\r\nB: :d=4,o=5,b=100:e\r\nC:d=4,o=5,b=100:f",
                    "',' stands where the note's name should follow its duration at byte 28 (line "
                    "3, column 8); it holds 3 " +
                        std::string(kSplitHint)},
        // A tune out of range in a collection: the others do not read as its notes.
        FailureCase{"CollectionOutOfRange", "A:d=4,o=4,b=100:c\nB:d=4,o=5,b=100:e\n",
                    "the note c4 is too low: notes go from f4 up to d8 at byte 16; it holds 2 " +
                        std::string(kSplitHint)},
        // Lines without a header of their own are a tune wrapped, not a collection.
        FailureCase{"WrappedTune", "A:d=4,o=5,b=100:c,\nd,8\nx: y=1\n",
                    "a line break (LF) stands where the note's name should follow its duration "
                    "at byte 22 (line 2, column 4)"},
        FailureCase{"HeaderOnTheSecondLineOnly", "A:\nd=4,o=5,b=100:c,3\nB:d=4,o=5,b=100:e\n",
                    "'3' is neither a duration (1, 2, 4, 8, 16, 32) nor an octave (4 to 8) at "
                    "byte 19 (line 2, column 17)"}),
    [](const auto& test) { return std::string(test.param.label); });

// --transpose: the notes moved before their range is checked, which is then made on the moved
// notes with the pauses exempt; repeats are still split.
TEST(RttlReader, MovedNotesAreCheckedWhereTheyLand) {
    struct Case {
        // Shown by SCOPED_TRACE alone and never part of a test name, so spaces and commas are fine
        // here.
        const char* label;
        std::string_view source;
        std::int32_t transpose;
        Entries entries;
    };
    // Moving adds the semitones to the pitch code: e4 is 118, below the lowest code 119, and 12
    // more makes it 130. In the downward case e8 is 166, above the highest code 164, and lands on
    // 154. Both would be refused if the range were checked before the move. Durations stay as they
    // are.
    const Case cases[] = {
        {"up an octave", "T:d=4,o=4,b=100:e,f", 12, {{130, 75}, {131, 75}}},
        {"a default octave below 4, pauses exempt",
         "T:d=4,o=3,b=100:c,p,d",
         24,
         {{126, 75}, {64, 75}, {128, 75}}},
        {"no move, pauses exempt", "T:d=4,o=3,b=100:c5,p", 0, {{126, 75}, {64, 75}}},
        {"down, repeats split", "T:d=4,o=8,b=100:e,e", -12, {{154, 75}, {64, 1}, {154, 75}}},
        {"by semitones", "T:d=4,o=5,b=100:c", 5, {{131, 75}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ReadResult moved = Read(c.source, {c.transpose});
        ASSERT_TRUE(moved.ok) << Describe(moved.failure);
        EXPECT_EQ(EntriesOf(moved.tune), c.entries);
    }

    // c5 is 126, and 50 more is 176, which is d9. The move offered differs from the one asked for
    // by whole octaves: 50 - 12 = 38 lands on 164, d8, the highest note allowed. It replaces the
    // 50 and is not added to it.
    const ReadResult tooFar = Read("T:d=4,o=5,b=100:c", {50});
    ASSERT_FALSE(tooFar.ok);
    EXPECT_EQ(Describe(tooFar.failure),
              "the note c5, moved to d9, is too high: notes go from f4 up to d8 at byte 16; "
              "moving it up 38 semitones fits: --transpose 38");
    // c4 is 114, and 2 less is 112, a#3. A move of 5 would already reach f4, yet 10 is offered,
    // since the search goes in octaves from the move asked for: -2 + 12 = 10, which lands on a#4.
    const ReadResult stillLow = Read("T:d=4,o=4,b=100:c", {-2});
    ASSERT_FALSE(stillLow.ok);
    EXPECT_EQ(Describe(stillLow.failure),
              "the note c4, moved to a#3, is too low: notes go from f4 up to d8 at byte 16; "
              "moving it up 10 semitones fits: --transpose 10");
}

// A collection is told by the lines that hold a header, and counted as split writes its files.
TEST(Collection, CountsTheTunesSplitWrites) {
    // Zero stands for a text that is no collection, including one with a single tune; it takes at
    // least two lines with a header of their own. Once that holds, lines without a header count
    // too: in the second case "Notes: none" is the third of four, while the blank line is left
    // out.
    const struct {
        std::string_view text;
        std::size_t tunes;
    } cases[] = {
        {"A:d=4,o=5,b=100:c\nB:d=4,o=5,b=100:d\n", 2},
        {"A:d=4,o=5,b=100:c\r\n\r\nB:d=4,o=5,b=100:d\r\nNotes: none\r\nC:d=8,o=5,b=90:e", 4},
        {"A:d=4,o=5,b=100:c\n", 0},
        {"A:d=4,o=5,b=100:c,\nd,e\n", 0},
        {"A:\nd=4,o=5,b=100:c\nB:x\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        MemorySource source({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()});
        // The text is added to the message because these cases have no label to tell them apart.
        EXPECT_EQ(CountCollectionTunes(source), c.tunes) << c.text;
    }
}

TEST(RttlReader, TitleGivesNameAndMaskedCode) {
    struct Case {
        std::string_view source;
        std::string_view name;
        // Always four bytes, padded with spaces when the name is shorter.
        std::array<std::uint8_t, 4> code;
    };
    // Each code byte is a byte of the name masked with 0x5F, which makes small letters capital but
    // also changes other characters: '1' (0x31) becomes 0x11 and a space becomes 0x00. The padding
    // is not masked and stays 0x20. The name keeps at most 12 characters. In the last case control
    // characters and bytes from 0x80 up are dropped before the code is made, so 't' and 0x7F come
    // first and give 'T' and 0x5F.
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

// The sources of the RE layout's worked examples give the tunes those files are written from.
TEST(RttlReader, WorkedSourcesReadIntoTheirTunes) {
    // The RE reader's tests compare the same tunes with the bytes of these files, so a change to
    // an expected tune has to hold on both sides.
    for (const testing::WorkedReFile* file : testing::kWorkedReFiles) {
        SCOPED_TRACE(file->rttl);
        const ReadResult result = Read(file->rttl);
        ASSERT_TRUE(result.ok) << Describe(result.failure);
        EXPECT_EQ(result.tune.name, file->name);
        EXPECT_EQ(result.tune.code, file->code);
        EXPECT_EQ(EntriesOf(result.tune), file->notes);
    }
}

TEST(RttlReader, RefusesATuneLongerThanTheTable) {
    // 1250 notes of c alternating with d need 2500 entries; one more repeat needs a pause too.
    std::string fits = "T:d=4,o=5,b=120:";
    // Neighbouring notes always differ, so no separating pause is added, and 2500 notes give
    // exactly 2500 entries. The comma after the last one starts no further note.
    for (int i = 0; i < 1250; ++i) {
        fits += "c,d,";
    }
    const ReadResult full = Read(fits);
    ASSERT_TRUE(full.ok) << Describe(full.failure);
    // A full table still has to read: the limit itself is allowed.
    EXPECT_EQ(full.tune.notes.Size(), kMaxNoteEntries);

    // The e differs from the d before it and needs no pause, so this goes over the limit by a
    // single entry.
    const ReadResult over = Read(fits + "e");
    ASSERT_FALSE(over.ok);
    EXPECT_EQ(over.failure.reason,
              "the tune is longer than 2500 notes and pauses (two equal notes in a row take a "
              "short pause between them)");

    std::string repeats = "T:d=4,o=5,b=120:";
    // 1251 is the smallest count that fails: 1250 equal notes take 1249 pauses, 2499 entries in
    // all, and still fit. It shows that the added pauses count towards the limit, not just the
    // notes written.
    for (int i = 0; i < 1251; ++i) {
        repeats += "c,";  // every repeat takes a separating pause: 2501 entries
    }
    EXPECT_FALSE(Read(repeats).ok);
}

// A read past the end throws, whereas text that ends too soon is an ordinary failure returned by
// ReadRttl. The reader therefore has to test for the end before it takes a byte, or the cases with
// cut-off files would end in an exception instead of a message.
TEST(RttlReader, ReadingPastTheEndIsAnIoError) {
    MemorySource source({});
    EXPECT_THROW(source.ReadByte(), IoError);
}

}  // namespace
}  // namespace tunewright
