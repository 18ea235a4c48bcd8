// ReadOtt: Gammu's ringing tones of real tunes read into the tunes their RTTL texts convert into,
// and ringing tones built bit by bit for what Gammu does not write: loops, styles, scales, long
// notes, volume, and the places of what does not parse.
#include "ott/ott_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rttl/rttl_reader.h"
#include "support/ott_bits.h"
#include "support/re_files.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::EntriesOf;
using testing::OttBits;
using testing::ReFileOf;
using Entries = std::vector<NoteEntry>;

// Holds all that one ReadOtt call hands back, so a test can look at the tune, the warnings and the
// failure after the source is gone. The tune sits behind a unique_ptr, so a Reading can be moved
// but not copied.
struct Reading {
    bool read = false;
    std::unique_ptr<Tune> tune = std::make_unique<Tune>();
    std::vector<std::string> warnings;
    ReadFailure failure;
};

// Runs ReadOtt over bytes in memory and expects nothing itself, which lets the refusal tests use
// it as well as the tests of songs that read. A caller checks `read` before it relies on the tune.
Reading Read(const Bytes& bytes) {
    Reading reading;
    MemorySource source(bytes);
    reading.read = ReadOtt(source, *reading.tune, reading.warnings, reading.failure);
    return reading;
}

// Each .ott file has a .txt file of the same name beside it with the RTTL text. Both are read on
// their own paths, through ReadOtt and ReadRttl, and the two tunes must then make identical RE
// files.
TEST(ReadOtt, GammusRingingTonesOfRealTunesGiveTheRttlTunesReBytes) {
    const std::filesystem::path folder = std::string(TUNEWRIGHT_TEST_DATA) + "/ott";
    int fixtures = 0;
    for (const std::filesystem::path& input : testing::InputsIn(folder)) {
        if (input.extension() != ".ott") {
            continue;
        }
        SCOPED_TRACE(input.filename().string());
        // `input` is const and replace_extension changes the path it is called on, so a copy is
        // made to turn the .ott name into the .txt name.
        const Bytes text =
            testing::ReadFile(std::filesystem::path(input).replace_extension(".txt").string());
        auto fromText = std::make_unique<Tune>();
        MemorySource source(text);
        ReadFailure failure;
        ASSERT_TRUE(ReadRttl(source, *fromText, failure)) << Describe(failure);

        const Bytes ott = testing::ReadFile(input.string());
        // The sniffing check gets at most the first 64 bytes but the size of the whole file, as
        // two separate arguments; std::min keeps the span inside a file shorter than that.
        EXPECT_TRUE(LooksLikeOtt({ott.data(), std::min<std::size_t>(ott.size(), 64)}, ott.size()));
        const Reading reading = Read(ott);
        ASSERT_TRUE(reading.read) << Describe(reading.failure);
        // Both files are made with the same second argument, 7, so a difference in the bytes can
        // only come from the tunes.
        EXPECT_EQ(ReFileOf(*reading.tune, 7), ReFileOf(*fromText, 7));
        // Gammu's loop value 5 on the song's one pattern, and nothing else.
        ASSERT_EQ(reading.warnings.size(), 1u);
        EXPECT_EQ(reading.warnings[0],
                  "the last pattern's loop value 5 says how often a phone repeats the ringing: "
                  "the song is played once");
        ++fixtures;
    }
    // Without this count the test would pass on a folder that holds no .ott files. It has to
    // change when a fixture is added or removed.
    EXPECT_EQ(fixtures, 10);
}

// One song built bit by bit and the exact result it must give. A row that leaves `warnings` out
// has an empty list there, so it demands that reading gives no warning.
struct Case {
    const char* label;
    OttBits song;
    Entries entries;
    std::vector<std::string> warnings;
};

// Expected lengths are 8 ms units: 30000 / (tempo * 2^duration), times 3/2, 7/4 or 2/3 for the
// modifiers 1, 2 and 3, truncated once at the end. At the default 63 a quarter (2) is 30000 / 252
// = 119 and an eighth (3) is 59. Tempo value 0 is 25 beats, so a dotted quarter is 450 units,
// written as 255 + 195. Value 31 is 900 beats, where a triplet 32nd comes to 0.69 and is raised to
// 1, as no entry may vanish.
TEST(ReadOtt, PlaysPatternsLoopsStylesScalesAndTempos) {
    using B = OttBits;
    // Expected pitches are 113 + 12 * scale + note value, with scale 1 until an instruction sets
    // another. So note 1 is 126 by default, and note 12 in scale 3 is 161. Note 1 in scale 0 would
    // be 114, below f4 at 118, and becomes 126. The pause {64, 1} stands between two equal notes
    // that would otherwise touch; where the song has its own pause there, none is added.
    const Case cases[] = {
        {"the defaults: 63 beats a minute, the scale of octave 5, natural; a pause after equal "
         "notes is none of theirs",
         B::Song("",
                 {B::Pattern(0, 0, {B::Note(1, 2), B::Note(1, 2), B::Pause(3), B::Note(10, 3)})}),
         {{126, 119}, {64, 1}, {126, 119}, {64, 59}, {135, 59}}},
        {"a pattern's loop plays it once more per loop; the last pattern's loop 0 says nothing",
         B::Song("", {B::Pattern(0, 2, {B::Tempo(15), B::Note(1, 3)}),
                      B::Pattern(1, 0, {B::Note(3, 3)})}),
         {{126, 26}, {64, 1}, {126, 26}, {64, 1}, {126, 26}, {128, 26}}},
        {"the last pattern's loop value is how often a phone rings: played once",
         B::Song("", {B::Pattern(0, 3, {B::Note(1, 3)})}),
         {{126, 59}},
         {"the last pattern's loop value 3 says how often a phone repeats the ringing: the song "
          "is played once"}},
        {"a pattern that repeats for ever is played once",
         B::Song("", {B::Pattern(0, 15, {B::Note(1, 3)}), B::Pattern(1, 0, {B::Note(5, 3)})}),
         {{126, 59}, {130, 59}},
         {"pattern 1 repeats for ever (loop value 15): it is played once"}},
        {"an empty pattern plays the last one of its id again",
         B::Song("", {B::Pattern(2, 0, {B::Note(1, 3)}), B::Pattern(1, 0, {B::Note(3, 3)}),
                      B::Pattern(2, 0, {})}),
         {{126, 59}, {128, 59}, {126, 59}}},
        {"scales 0 to 3 are octaves 4 to 7; c4 to e4 move up an octave",
         B::Song("", {B::Pattern(0, 0,
                                 {B::Scale(0), B::Note(6, 4), B::Note(1, 4), B::Scale(3),
                                  B::Note(12, 4), B::Scale(2), B::Note(1, 4)})}),
         {{119, 29}, {126, 29}, {161, 29}, {138, 29}},
         {"1 note below f4 (c4 to e4) moved up an octave: notes go from f4 up"}},
        {"dotted, double-dotted and triplet as one fraction truncated once",
         B::Song("", {B::Pattern(0, 0,
                                 {B::Tempo(0), B::Note(1, 2, 1), B::Note(3, 2, 2), B::Note(5, 5, 3),
                                  B::Tempo(31), B::Note(1, 5, 3)})}),
         {{126, 255}, {126, 195}, {128, 255}, {128, 255}, {128, 15}, {130, 25}, {126, 1}}},
        {"staccato sounds half and rests the rest; continuous is natural",
         B::Song("", {B::Pattern(0, 0,
                                 {B::Style(2), B::Note(1, 3), B::Note(1, 3), B::Pause(3),
                                  B::Tempo(31), B::Note(1, 5), B::Note(1, 5), B::Style(1),
                                  B::Note(1, 3), B::Note(1, 3)})}),
         {{126, 29},
          {64, 30},
          {126, 29},
          {64, 30},
          {64, 59},
          {126, 1},
          {64, 1},
          {126, 1},
          {64, 1},
          {126, 4},
          {64, 1},
          {126, 4}}},
        {"a note longer than 255 units is entries of one pitch",
         B::Song("", {B::Pattern(0, 0, {B::Tempo(0), B::Note(1, 0), B::Pause(0), B::Note(1, 0)})}),
         {{126, 255},
          {126, 255},
          {126, 255},
          {126, 255},
          {126, 180},
          {64, 255},
          {64, 255},
          {64, 255},
          {64, 255},
          {64, 180},
          {126, 255},
          {126, 255},
          {126, 255},
          {126, 255},
          {126, 180}}},
        {"volume is left out",
         B::Song("", {B::Pattern(0, 0, {B::Volume(3), B::Note(1, 3), B::Volume(15)})}),
         {{126, 59}},
         {"2 volume instructions are left out"}},
        {"no patterns: an empty tune", B::Song("", {}), {}},
    };
    // The looped row also shows that a tempo outlives its pattern: Tempo(15) is set in the first
    // one, yet the note of the second lasts 26 units too. Loop value 2 gives three passes, with
    // the separating pause between passes as between notes.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const Reading reading = Read(row.song.Bytes());
        ASSERT_TRUE(reading.read) << Describe(reading.failure);
        // In the staccato row an eighth of 59 units splits into 29 of sound and 30 of rest, so the
        // odd unit goes to the rest and the sum stays 59. That rest and the written pause after it
        // remain two entries.
        EXPECT_EQ(EntriesOf(*reading.tune), row.entries);
        // The whole list is compared, so an extra warning fails a row just as a missing one does.
        EXPECT_EQ(reading.warnings, row.warnings);
    }
}

TEST(ReadOtt, TheTitleThroughTheTitleRule) {
    // The space after \xE9 ends the hex escape; a hex digit in its place would be read as part of
    // it. The title is 13 bytes long, and without the byte E9 it is 12 characters, the most an RE
    // file's name holds.
    const Reading reading = Read(
        OttBits::Song("Caf\xE9 del Mar!", {OttBits::Pattern(0, 0, {OttBits::Note(1, 3)})}).Bytes());
    ASSERT_TRUE(reading.read) << Describe(reading.failure);
    EXPECT_EQ(reading.tune->name, "Caf del Mar!");
    // The fourth byte of the code is zero here, behind the three letters in upper case.
    EXPECT_EQ(reading.tune->code, (std::array<std::uint8_t, 4>{'C', 'A', 'F', 0x00}));
}

// A song that plays past what a tune holds is cut there; the whole file is still checked.
TEST(ReadOtt, ALongSongIsCutAtTheEntriesATuneHolds) {
    // 200 notes fit the 8-bit instruction count of one pattern, so the loop has to supply the
    // rest. Value 14 is the highest that still counts, since 15 means for ever: 15 passes make
    // 3000 notes, and with a pause between equal notes the 2500 entries are full during the
    // seventh pass.
    std::vector<OttBits::Bits> notes(200, OttBits::Note(1, 3));
    OttBits song = OttBits::Song(
        "", {OttBits::Pattern(0, 14, notes), OttBits::Pattern(1, 0, {OttBits::Note(3, 3)})});
    Reading reading = Read(song.Bytes());
    ASSERT_TRUE(reading.read) << Describe(reading.failure);
    EXPECT_EQ(reading.tune->notes.Size(), kMaxNoteEntries);
    EXPECT_EQ(reading.warnings,
              std::vector<std::string>{"the song plays more than the 2500 notes and pauses an RE "
                                       "file holds: it is cut after the 2500th"});
    // Three bytes less cut into the second pattern, which lies wholly behind the point where the
    // tune is full. Reading must still fail, so the parser may not stop at the limit.
    Bytes broken = song.Bytes();
    broken.resize(broken.size() - 3);
    EXPECT_FALSE(Read(broken).read);
}

// One file that must be refused. `described` is the full text Describe gives, position included,
// so a change of wording or of the reported bit fails the row.
struct Refusal {
    const char* label;
    Bytes bytes;
    std::string described;
};

TEST(ReadOtt, RefusesWhatDoesNotParseAtItsBit) {
    using B = OttBits;
    // The one-letter title fixes the bit positions for the rows that change a byte. Rows built
    // with an empty title have every field after it 8 bits earlier: the first instruction starts
    // at 55, its value at 58 and a note's duration at 62.
    const Bytes good = B::Song("A", {B::Pattern(0, 0, {B::Note(1, 3)})}).Bytes();
    // Works on a copy, so each row differs from the good song in one byte. Byte 1 is 0x4A, the
    // 7-bit command 0x25 and a zero filler bit: 0x4C alters the command alone, 0x4B the filler
    // alone.
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Bits: 0-7 the command parts, 8-14 the programming command, 16-22 the sound command, 23-25
    // the song type, 26-29 the title's length, 30-37 the title, 38-45 the pattern count, then
    // the pattern header from bit 46 and its first instruction from bit 63.
    const Refusal refusals[] = {
        {"empty", {}, "the file ends inside the count of its command parts at bit 0 (byte 0)"},
        {"other command parts", changed(0, 3),
         "the file says it holds 3 command parts; a ringing tone holds 2, the programming "
         "command and the sound command at bit 0 (byte 0)"},
        {"no programming command", changed(1, 0x4C),
         "the first command part is not the ringing-tone programming command at bit 8 (byte 1)"},
        {"filler", changed(1, 0x4B),
         "the filler after the programming command is not zero at bit 15 (byte 1)"},
        {"no sound command", changed(2, 0x38),
         "the second command part is not the sound command at bit 16 (byte 2)"},
        {"a temporary song", B::Raw({{8, 2}, {7, 0x25}, {1, 0}, {7, 0x1D}, {3, 2}}).Bytes(),
         "the song is a temporary song; only a basic song is read at bit 23 (byte 2)"},
        {"cut in the title", Bytes(good.begin(), good.begin() + 4),
         "the file ends inside the title at bit 30 (byte 3)"},
        {"a pattern without its header",
         B::Raw({{8, 2}, {7, 0x25}, {1, 0}, {7, 0x1D}, {3, 1}, {4, 0}, {8, 1}, {3, 1}}).Bytes(),
         "pattern 1 does not begin with a pattern header (0) but with 1 at bit 38 (byte 4)"},
        {"a note value past b", B::Song("", {B::Pattern(0, 0, {B::Bits{{3, 1}, {4, 13}}})}).Bytes(),
         "the note value 13 is neither a pause (0) nor a note (1 to 12) at bit 58 (byte 7)"},
        {"a duration past a 32nd", B::Song("", {B::Pattern(0, 0, {B::Note(1, 6)})}).Bytes(),
         "the note duration 6 is none of a full note (0) to a 32nd (5) at bit 62 (byte 7)"},
        {"style 3", B::Song("", {B::Pattern(0, 0, {B::Style(3)})}).Bytes(),
         "the style 3 is none of natural (0), continuous (1) and staccato (2) at bit 58 (byte 7)"},
        {"an unknown instruction", B::Song("", {B::Pattern(0, 0, {B::Bits{{3, 6}}})}).Bytes(),
         "the instruction id 6 is none of note (1), scale (2), style (3), tempo (4) and volume (5) "
         "at bit 55 (byte 6)"},
        {"fewer instructions than the header says",
         B::Raw({{8, 2},
                 {7, 0x25},
                 {1, 0},
                 {7, 0x1D},
                 {3, 1},
                 {4, 0},
                 {8, 1},
                 {3, 0},
                 {2, 0},
                 {4, 0},
                 {8, 2},
                 {3, 1},
                 {4, 1},
                 {3, 3},
                 {2, 0},
                 {3, 0},
                 {4, 0}})
             .Bytes(),
         "pattern 1 ends before the count of instructions its header gives at bit 67 (byte 8)"},
    };
    // The bit named is where the field at fault begins, not where the bytes run out: four bytes
    // hold two bits of the title, yet the failure is placed at bit 30.
    for (const Refusal& row : refusals) {
        SCOPED_TRACE(row.label);
        const Reading reading = Read(row.bytes);
        ASSERT_FALSE(reading.read);
        EXPECT_EQ(Describe(reading.failure), row.described);
        // This must be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(reading.failure.bit);
        // The byte offset has to agree with the bit, rounded down: bit 67 lies in byte 8.
        EXPECT_EQ(reading.failure.offset, *reading.failure.bit / 8);
    }
}

TEST(ReadOtt, WhatFollowsTheSongIsLeftOutWithAWarning) {
    Bytes bytes = OttBits::Song("", {OttBits::Pattern(0, 0, {OttBits::Note(1, 3)})}).Bytes();
    // Shows first that the song alone, with the fill bits up to its last whole byte, gives no
    // warning, so the one below comes from the added byte.
    ASSERT_TRUE(Read(bytes).warnings.empty());
    bytes.push_back(0x41);
    const Reading reading = Read(bytes);
    ASSERT_TRUE(reading.read);
    // Bit 67 is the end of the song itself: 38 bits up to the first pattern, 17 of pattern header
    // and 12 of note.
    EXPECT_EQ(reading.warnings,
              std::vector<std::string>{"the file goes on after its song's end at bit 67: what "
                                       "follows is left out"});
}

TEST(ReadOtt, AFileLargerThanAnyRingingToneIsNotRead) {
    Bytes bytes = OttBits::Song("", {}).Bytes();
    // Grows a readable song with zero bytes to one byte past the limit, so only the size can be
    // the reason for the refusal.
    bytes.resize(kLargestOttFile + 1);
    const Reading reading = Read(bytes);
    ASSERT_FALSE(reading.read);
    // This failure has no bit, and the offset it names is the limit, 131072, not the file's size.
    EXPECT_EQ(Describe(reading.failure),
              "the file is larger than 128 KiB, more than any ringing tone at byte 131072");
    EXPECT_FALSE(LooksLikeOtt({bytes.data(), 64}, bytes.size()));
}

TEST(LooksLikeOtt, TheOpeningOfABasicSong) {
    const Bytes song = OttBits::Song("A", {}).Bytes();
    EXPECT_TRUE(LooksLikeOtt(song, song.size()));
    // Three bytes reach only the first of the song type's three bits (23 to 25), and that is
    // enough to be recognised; two bytes do not hold the sound command.
    EXPECT_TRUE(LooksLikeOtt({song.data(), 3}, 100));
    EXPECT_FALSE(LooksLikeOtt({song.data(), 2}, 100));
    // The bytes are those of a good song, but a stated file size of 4 is too small for one.
    EXPECT_FALSE(LooksLikeOtt(song, 4));
    Bytes temporary = song;
    // Bits 24 and 25 are the top two of byte 3. Flipping both turns the song type from 001, basic,
    // into 010, temporary.
    temporary[3] = static_cast<std::uint8_t>(temporary[3] ^ 0xC0);
    EXPECT_FALSE(LooksLikeOtt(temporary, temporary.size()));
    const Bytes text = testing::ToBytes("Tune:d=4,o=5,b=100:c");
    EXPECT_FALSE(LooksLikeOtt(text, text.size()));
}

TEST(ReadFailure, DescribesABitWithItsByte) {
    // The offset is given by hand to match the bit: 83 / 8 = 10. Once the bit is reset, the same
    // failure is described by its byte alone.
    ReadFailure failure{.reason = "bad", .offset = 10, .bit = 83};
    EXPECT_EQ(Describe(failure), "bad at bit 83 (byte 10)");
    failure.bit.reset();
    EXPECT_EQ(Describe(failure), "bad at byte 10");
}

}  // namespace
}  // namespace tunewright
