// WriteOtt: ringing tones that read back into the same entries wherever a standard tempo and
// the note values give them, and the closest ones, said, where not: over the whole corpus, RE ->
// OTT -> RE, and for what the layout cannot carry (c8 to d8, durations no tempo gives).
#include "ott/ott_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "files/byte_source.h"
#include "ott/ott_reader.h"
#include "re/re_reader.h"
#include "rttl/rttl_reader.h"
#include "support/corpus_lines.h"
#include "support/re_files.h"
#include "support/test_files.h"
#include "tune/title.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::EntriesOf;
using testing::ReFileOf;
using Entries = std::vector<NoteEntry>;

std::unique_ptr<Tune> ReadBack(const OttBytes& ott) {
    auto tune = std::make_unique<Tune>();
    MemorySource source(ott.bytes);
    std::vector<std::string> warnings;
    ReadFailure failure;
    EXPECT_TRUE(ReadOtt(source, *tune, warnings, failure)) << Describe(failure);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    return tune;
}

Tune MakeTune(const std::string& name, const Entries& entries) {
    Tune tune;
    TitleTune(tune, name);
    for (const NoteEntry& entry : entries) {
        EXPECT_TRUE(tune.notes.Append(entry));
    }
    return tune;
}

struct Case {
    const char* label;
    Tune tune;
    Entries back;  // empty when the entries come back as they are
    std::vector<std::string> warnings;
    std::size_t differing = 0;
};

TEST(WriteOtt, ExactWhereTheLayoutCarriesTheTuneElseTheClosest) {
    const Case cases[] = {
        {"a tempo that is not standard, through triplets: 62 units a quarter at 120 are 2/3 of "
         "a half at 80",
         MakeTune("Trip", {{126, 62}, {128, 31}, {64, 62}, {130, 93}}),
         {},
         {}},
        {"equal notes keep the pause reading puts back; long notes and pauses are one note",
         MakeTune("Long", {{126, 255},
                           {126, 255},
                           {126, 255},
                           {126, 255},
                           {126, 180},
                           {64, 1},
                           {126, 255},
                           {126, 255},
                           {126, 90},
                           {64, 255},
                           {64, 255},
                           {64, 255},
                           {64, 255},
                           {64, 180}}),
         {},
         {}},
        {"every scale", MakeTune("Scales", {{119, 30}, {131, 30}, {143, 30}, {161, 30}}), {}, {}},
        {"c8 to d8 move the whole tune down an octave where it then fits",
         MakeTune("High", {{164, 30}, {131, 30}, {162, 30}}),
         {{152, 30}, {119, 30}, {150, 30}},
         {"the tune reaches above b7, which a ringing tone does not hold: it is moved down an "
          "octave",
          "3 of 3 entries read back differently: this is the closest ringing tone"},
         3},
        {"else those notes alone",
         MakeTune("Fold", {{164, 30}, {130, 30}, {162, 30}}),
         {{152, 30}, {130, 30}, {150, 30}},
         {"2 notes above b7, which a ringing tone does not hold, moved down an octave",
          "2 of 3 entries read back differently: this is the closest ringing tone"},
         2},
        {"a note of its own tempo where the song's does not give it",
         MakeTune("Tempi", {{126, 119}, {128, 1}, {130, 119}, {64, 1}, {130, 255}, {130, 195}}),
         {},
         {}},
        {"durations that no note value at any standard tempo gives: 101 and 102 units",
         MakeTune("Odd", {{126, 100}, {128, 101}, {130, 102}}),
         {{126, 100}, {128, 100}, {130, 100}},
         {"2 of 3 entries read back differently: this is the closest ringing tone"},
         2},
        {"no entries", MakeTune("", {}), {}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const OttBytes ott = WriteOtt(row.tune, false);
        const auto back = ReadBack(ott);
        const Entries expected = row.back.empty() ? EntriesOf(row.tune) : row.back;
        EXPECT_EQ(EntriesOf(*back), expected);
        EXPECT_EQ(ott.warnings, row.warnings);
        EXPECT_EQ(ott.differingEntries, row.differing);
        EXPECT_EQ(back->name, row.tune.name);
    }
}

// The tune read back from an RE file that left a closing pause out: any closing pause stands
// for it, and the RE file comes back byte for byte.
TEST(WriteOtt, AClosingPauseThatTheReFileLeftOut) {
    const Tune tune = MakeTune("Rest", {{126, 62}, {64, 31}, {64, 62}});
    const Bytes re = ReFileOf(tune, 3);
    auto fromRe = std::make_unique<Tune>();
    std::int32_t id = 0;
    ReadFailure failure;
    ReFileDetails details;
    ASSERT_TRUE(ReadReFile(re, *fromRe, id, failure, details)) << Describe(failure);
    ASSERT_TRUE(details.pauseAdded);
    const OttBytes ott = WriteOtt(*fromRe, true);
    EXPECT_EQ(ott.differingEntries, 0u);
    EXPECT_EQ(ReFileOf(*ReadBack(ott), 3), re);
}

// Whether one of the tune's entries lasts what no note at any standard tempo lasts: a note or
// pause of its own (not a one-unit pause between equal notes, nor a piece of a note longer than
// 255 units) with a duration that no note value gives.
bool HoldsADurationNoNoteGives(const Tune& tune) {
    constexpr int kTempos[] = {25,  28,  31,  35,  40,  45,  50,  56,  63,  70,  80,
                               90,  100, 112, 125, 140, 160, 180, 200, 225, 250, 285,
                               320, 355, 400, 450, 500, 565, 635, 715, 800, 900};
    // Plain, dotted, double-dotted, triplet.
    constexpr int kTimes[][2] = {{1, 1}, {3, 2}, {7, 4}, {2, 3}};
    std::vector<bool> given(256);
    for (const int tempo : kTempos) {
        for (int duration = 0; duration <= 5; ++duration) {
            for (const auto& times : kTimes) {
                const int units = 30000 * times[0] / (tempo * (1 << duration) * times[1]);
                if (units < 256) {
                    given[static_cast<std::size_t>(std::max(units, 1))] = true;
                }
            }
        }
    }
    const auto entries = tune.notes.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool samePitchBefore = i > 0 && entries[i - 1].pitch == entries[i].pitch;
        const bool samePitchAfter =
            i + 1 < entries.size() && entries[i + 1].pitch == entries[i].pitch;
        const bool piece = (samePitchBefore && entries[i - 1].duration == 255) ||
                           (samePitchAfter && entries[i].duration == 255);
        const bool separator = entries[i] == NoteEntry{kPausePitch, 1} && i > 0 &&
                               i + 1 < entries.size() && entries[i - 1].pitch != kPausePitch &&
                               entries[i - 1].pitch == entries[i + 1].pitch;
        if (!piece && !separator && !given[entries[i].duration]) {
            return true;
        }
    }
    return false;
}

// RE -> OTT -> RE for every real tune that converts: the same bytes wherever the layout can carry
// the tune, and where it does not, an entry that no note value gives; the counts of both.
TEST(WriteOtt, EveryCorpusTuneComesBackWhereverTheLayoutCarriesIt) {
    const std::vector<std::string>& lines = testing::CorpusLines();
    ASSERT_FALSE(lines.empty()) << "no corpus at " TUNEWRIGHT_CORPUS_TUNES;
    auto tune = std::make_unique<Tune>();
    auto fromRe = std::make_unique<Tune>();
    int converted = 0;
    int exact = 0;
    int tooHigh = 0;
    int noNoteGives = 0;
    int line = 0;
    for (const std::string& text : lines) {
        ++line;
        const Bytes source = testing::ToBytes(text);
        MemorySource input(source);
        ReadFailure failure;
        if (!ReadRttl(input, *tune, failure)) {
            continue;
        }
        ++converted;
        const Bytes re = ReFileOf(*tune, line);
        std::int32_t id = 0;
        ReFileDetails details;
        ASSERT_TRUE(ReadReFile(re, *fromRe, id, failure, details)) << "line " << line;
        const OttBytes ott = WriteOtt(*fromRe, details.pauseAdded);
        const auto back = ReadBack(ott);
        const bool same = ReFileOf(*back, line) == re;
        EXPECT_EQ(same, ott.differingEntries == 0) << "line " << line;
        EXPECT_EQ(ott.warnings.empty(), ott.differingEntries == 0) << "line " << line;
        exact += same ? 1 : 0;
        const bool uncarried = HoldsADurationNoNoteGives(*fromRe);
        noNoteGives += uncarried ? 1 : 0;
        EXPECT_EQ(same, !uncarried) << "line " << line;
        tooHigh += std::ranges::any_of(
                       tune->notes.Entries(),
                       [](const NoteEntry& e) { return e.pitch != kPausePitch && e.pitch > 161; })
                       ? 1
                       : 0;
    }
    std::cout << "RE -> OTT -> RE: " << exact << " of " << converted
              << " converting tunes byte for byte; " << noNoteGives
              << " hold a duration that no note value gives; " << tooHigh << " reach c8 to d8\n";
    EXPECT_EQ(converted, 1621);
    EXPECT_GT(exact, 1500);
}

}  // namespace
}  // namespace tunewright
