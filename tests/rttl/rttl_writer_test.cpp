// WriteRttl: which of the texts that give an RE file back is printed. Each source is converted
// into an RE file, read back and written as RTTL; the text must be exactly the one expected and
// convert into the same bytes.
#include "rttl/rttl_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/byte_source.h"
#include "files/memory_file.h"
#include "re/re_reader.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;

// The RE file that `source` converts into, or nothing when it does not read.
Bytes Convert(std::string_view source) {
    auto tune = std::make_unique<Tune>();
    const Bytes text = testing::ToBytes(source);
    MemorySource input(text);
    ReadFailure failure;
    if (!ReadRttl(input, *tune, failure)) {
        return {};
    }
    MemoryFile file;
    WriteReFile(file, *tune, 100);
    return {file.Bytes().begin(), file.Bytes().end()};
}

RttlLine Decode(const Bytes& re) {
    auto tune = std::make_unique<Tune>();
    std::int32_t id = 0;
    ReadFailure failure;
    ReFileDetails details;
    EXPECT_TRUE(ReadReFile(re, *tune, id, failure, details)) << Describe(failure);
    return WriteRttl(*tune, details.pauseAdded);
}

struct Case {
    const char* label;
    const char* source;
    const char* text;
    bool standardDurations = true;
    bool standardTempo = true;
};

const Case kCases[] = {
    {"a plain tune at a standard tempo comes back as written", "Test:d=4,o=5,b=125:c,8d,e\n",
     "Test:d=4,o=5,b=125:c,8d,e\n"},
    {"a tune at a tempo that is not standard moves to the standard one that gives its bytes",
     "Song:d=4,o=5,b=120:c,d\n", "Song:d=4,o=5,b=180:c.,d.\n"},
    {"the most common duration is the default", "Eighths:d=4,o=5,b=100:8c,8d,8e,f,8g\n",
     "Eighths:d=8,o=5,b=100:c,d,e,4f,g\n"},
    {"of a tempo and its double, the one nearer 130", "Quick:d=4,o=5,b=200:c,d,8e,f\n",
     "Quick:d=8,o=5,b=100:c,d,16e,f\n"},
    {"a slow tune stays slow when its double gives other bytes", "Slow:d=4,o=5,b=63:c,2d,8e\n",
     "Slow:d=4,o=5,b=63:c,2d,8e\n"},
    {"dotted notes, explicit and default", "Dots:d=8,o=6,b=140:4c.,d,e.,16f,d,4g.,c\n",
     "Dots:d=8,o=6,b=140:4c.,d,e.,16f,d,4g.,c\n"},
    {"pauses: between equal notes left to reading, dotted, and last",
     "Rests:d=4,o=5,b=100:c,c,p,8p,d,2p.,e,p,p\n", "Rests:d=4,o=5,b=100:c,c,p,8p,d,2p.,e,p,p\n"},
    {"a tempo that no standard one replaces, with the shortest spelling",
     "Odd:d=4,o=5,b=108:c,8d,16e\n", "Odd:d=16,o=5,b=108:4c,8d,e\n", true, false},
    {"a default duration that no standard one replaces", "Five:d=5,o=5,b=100:c,4d,c\n",
     "Five:d=5,o=5,b=100:c,4d,c\n", false},
    {"notes of one unit at the least tempo that gives them", "Blur:d=32,o=5,b=900:c,d,e\n",
     "Blur:d=32,o=5,b=500:c,d,e\n"},
    {"the empty tune", ":d=4,o=5,b=100:\n", ":d=4,o=5,b=125:\n"},
};

TEST(WriteRttl, ChoosesTheTextAPersonWouldWrite) {
    for (const Case& row : kCases) {
        SCOPED_TRACE(row.label);
        const Bytes re = Convert(row.source);
        ASSERT_FALSE(re.empty());
        const RttlLine line = Decode(re);
        EXPECT_EQ(line.text, row.text);
        EXPECT_EQ(line.differingEntries, 0u);
        EXPECT_FALSE(line.titleDiffers);
        EXPECT_EQ(line.standardDurations, row.standardDurations);
        EXPECT_EQ(line.standardTempo, row.standardTempo);
        EXPECT_EQ(Convert(line.text), re);
    }
}

// The fuzz finding with two equal notes and no pause between them: the closest tune, cut to
// what a tune may hold, at the one tempo and default that give both its durations.
TEST(WriteRttl, ClosestTuneOfAFileWithEqualNotesWithoutPauses) {
    const Bytes re = testing::ReadFile(std::string(TUNEWRIGHT_TEST_DATA) +
                                       "/re-fuzz-regressions/"
                                       "equal-notes-without-pauses-past-the-limit.re");
    const RttlLine line = Decode(re);
    const std::string header = "Full:d=28,o=5,b=109:";
    ASSERT_EQ(line.text.substr(0, header.size() + 8), header + "c,d,c,d,");
    const std::string notes = line.text.substr(header.size());
    EXPECT_EQ(std::count(notes.begin(), notes.end(), ',') + 1, 2498);
    EXPECT_EQ(line.differingEntries, 3u);
    EXPECT_FALSE(line.standardDurations);
    EXPECT_FALSE(Convert(line.text).empty());
}

}  // namespace
}  // namespace tunewright

namespace tunewright {
namespace {

// A tune that no text gives back, as a MIDI file's tune often is: the closest text is still one
// that every player reads, standard durations at a standard tempo, each note's duration the
// nearest these give.
TEST(WriteRttl, ClosestTextOfATuneNoTextGivesIsStandard) {
    Tune tune;
    tune.name = "Midi";
    tune.code = {'M', 'I', 'D', 'I'};
    // Durations of one part of 35 units and many of 19 or 37: no tempo and default give them all.
    for (const NoteEntry entry :
         {NoteEntry{126, 19}, NoteEntry{128, 37}, NoteEntry{130, 20}, NoteEntry{131, 35},
          NoteEntry{133, 75}, NoteEntry{135, 150}, NoteEntry{137, 56}, NoteEntry{138, 13}}) {
        tune.notes.Append(entry);
    }
    const RttlLine line = WriteRttl(tune, false);
    EXPECT_NE(line.differingEntries, 0u);
    EXPECT_TRUE(line.standardDurations) << line.text;
    EXPECT_TRUE(line.standardTempo) << line.text;
    // At b=100 an eighth is 37 units: 37, 75, 150 and 56 (a dotted eighth) come out exact, and
    // 19, 20, 35 and 13 at most two units off.
    EXPECT_EQ(line.text, "Midi:d=8,o=5,b=100:16c,d,16e,f,4g,2a,b.,32c.6\n");
    EXPECT_EQ(line.differingEntries, 4u);
}

}  // namespace
}  // namespace tunewright
