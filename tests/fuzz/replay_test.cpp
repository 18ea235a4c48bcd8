// Replays the fuzz target's checks on every input kept for it: the hand-made seeds, every input
// that ever broke a property (tests/data/fuzz-regressions) and the real tunes of the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/byte_source.h"
#include "files/memory_file.h"
#include "fuzz/re_properties.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"
#include "support/corpus_lines.h"
#include "support/test_files.h"
#include "support/worked_re_files.h"

namespace tunewright {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

using testing::InputsIn;

// The RTTL inputs worth replaying, read once: the fuzz seeds, the former failures and the
// corpus's files of several lines, each with its path, then every corpus tune with its line end.
struct ReplayedInputs {
    std::size_t seeds = 0;
    std::vector<fs::path> paths;  // of the seeds, the former failures and the files of several
                                  // lines, the first sources
    std::vector<Bytes> sources;
};

const ReplayedInputs& Inputs() {
    static const ReplayedInputs inputs = [] {
        ReplayedInputs read;
        read.paths = InputsIn(TUNEWRIGHT_FUZZ_SEEDS);
        read.seeds = read.paths.size();
        for (const char* folder : {TUNEWRIGHT_FUZZ_REGRESSIONS, TUNEWRIGHT_CORPUS_MULTILINE}) {
            for (fs::path& path : InputsIn(folder)) {
                read.paths.push_back(std::move(path));
            }
        }
        for (const fs::path& path : read.paths) {
            read.sources.push_back(testing::ReadFile(path.string()));
        }
        for (const std::string& line : testing::CorpusLines()) {
            read.sources.emplace_back(line.begin(), line.end());
        }
        return read;
    }();
    return inputs;
}

TEST(FuzzReplay, SeedsAndFormerFailuresKeepEveryProperty) {
    const ReplayedInputs& inputs = Inputs();
    ASSERT_GT(inputs.seeds, 0U) << "no seeds in " << TUNEWRIGHT_FUZZ_SEEDS;
    for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
        std::string problem;
        EXPECT_NO_THROW(problem = fuzz::CheckConversion(inputs.sources[i])) << inputs.paths[i];
        EXPECT_EQ(problem, "") << inputs.paths[i];
    }
}

TEST(FuzzReplay, EveryRealTuneKeepsEveryProperty) {
    const ReplayedInputs& inputs = Inputs();
    const std::size_t first = inputs.paths.size();
    ASSERT_GT(inputs.sources.size() - first, 1000U) << "no corpus at " TUNEWRIGHT_CORPUS_TUNES;
    for (std::size_t i = first; i < inputs.sources.size(); ++i) {
        EXPECT_EQ(fuzz::CheckConversion(inputs.sources[i]), "") << "line " << i - first + 1;
    }
}

// A source of the replayed inputs that reads, and the RE file written from it with the
// identifier `idFor` gives it.
struct Converted {
    const Bytes& source;
    Bytes re;
};

template <typename IdFor>
std::vector<Converted> ConvertedInputs(IdFor idFor) {
    std::vector<Converted> converted;
    auto tune = std::make_unique<Tune>();
    for (const Bytes& source : Inputs().sources) {
        MemorySource input(source);
        ReadFailure failure;
        if (!ReadRttl(input, *tune, failure)) {
            continue;
        }
        MemoryFile file;
        WriteReFile(file, *tune, idFor(source));
        converted.push_back({source, Bytes(file.Bytes().begin(), file.Bytes().end())});
    }
    return converted;
}

// The RE reader's checks on every RE file the converter writes from the seeds, the former
// failures and the corpus (each read back into its tune and written again unchanged), and on
// those files cut short or with one byte changed at every offset.
TEST(FuzzReplay, RereadingKeepsEveryProperty) {
    const std::vector<Converted> converted = ConvertedInputs(
        [](const Bytes& source) { return static_cast<std::int32_t>(0x80000000u + source.size()); });
    int files = 0;
    for (const auto& [source, re] : converted) {
        EXPECT_EQ(fuzz::CheckReReading(re), "") << "a file of " << re.size() << " bytes";
        ++files;
        if (files % 50 != 1) {
            continue;  // every byte changed, in a sample of the files
        }
        for (std::size_t at = 0; at < re.size(); ++at) {
            Bytes damaged = re;
            damaged[at] ^= static_cast<std::uint8_t>(1u + at % 255);
            EXPECT_EQ(fuzz::CheckReReading(damaged), "") << "byte " << at << " changed";
            EXPECT_EQ(fuzz::CheckReReading({re.data(), at}), "") << "cut to " << at;
        }
    }
    EXPECT_GT(files, 1000);
}

// Every RE input that ever broke one of the RE reader's properties keeps them all now.
TEST(FuzzReplay, FormerRereadingFailuresKeepEveryProperty) {
    for (const fs::path& input : InputsIn(TUNEWRIGHT_RE_FUZZ_REGRESSIONS)) {
        const Bytes bytes = testing::ReadFile(input.string());
        bool exact = false;
        EXPECT_EQ(fuzz::CheckReReading(bytes), "") << input;
        EXPECT_EQ(fuzz::CheckRttlRoundTrip(bytes, exact), "") << input;
    }
}

// RTTL -> RE -> RTTL -> RE gives the same RE bytes for every tune that converts: the corpus
// (its files of several lines too), the seeds and the former failures.
TEST(FuzzReplay, EveryConvertedTuneDecodesToRttlThatConvertsBackExactly) {
    const std::vector<Converted> converted = ConvertedInputs(
        [](const Bytes& source) { return static_cast<std::int32_t>(source.size()) - 1000; });
    int files = 0;
    for (const auto& [source, re] : converted) {
        bool exact = false;
        EXPECT_EQ(fuzz::CheckRttlRoundTrip(re, exact), "")
            << std::string(source.begin(), source.end());
        EXPECT_TRUE(exact) << std::string(source.begin(), source.end());
        ++files;
    }
    EXPECT_GT(files, 1600);
}

// The checks accept the layout's worked examples, written by hand.
TEST(FuzzReplay, CheckReFileAcceptsTheWorkedExamples) {
    for (const testing::WorkedReFile* file : testing::kWorkedReFiles) {
        EXPECT_EQ(fuzz::CheckReFile(file->bytes, file->MakeTune(), file->id), "") << file->rttl;
    }
}

// The checks must catch a broken file: each row damages a good RE file in one way.
TEST(FuzzReplay, CheckReFileCatchesEachDamage) {
    Tune tune;
    tune.name = "Test";
    tune.code = {'T', 'E', 'S', 'T'};
    for (const NoteEntry entry : {NoteEntry{126, 62}, NoteEntry{64, 1}, NoteEntry{126, 220},
                                  NoteEntry{128, 62}, NoteEntry{64, 9}}) {
        ASSERT_TRUE(tune.notes.Append(entry));
    }
    MemoryFile file;
    WriteReFile(file, tune, -2);
    const Bytes good(file.Bytes().begin(), file.Bytes().end());
    ASSERT_EQ(fuzz::CheckReFile(good, tune, -2), "");
    // The stream from byte 28: 7E 3E, 40 01, 0A 01, 7E DC, 80 3E, 0A FE; the closing bytes
    // from byte 40; one fill byte.
    ASSERT_EQ(good.size(), 48u);
    ASSERT_EQ(good[32], 0x0A);
    ASSERT_EQ(good[39], 0xFE);

    struct Damage {
        const char* label;
        std::size_t offset;
        std::uint8_t value;
    };
    const Damage damages[] = {
        {"length field", 7, 44},
        {"identifier", 3, 0xFF},
        {"code", 8, 't'},
        {"name length", 16, 4},
        {"head trailer", 23, 0xFD},
        {"pitch 165", 28, 165},
        {"pitch 118", 28, 118},
        {"duration 0", 29, 0},
        {"entry not the tune's", 35, 0xDB},
        {"unknown mark", 33, 0x02},
        {"two 0A FE in one stretch", 33, 0xFE},
        {"closing byte", 43, 0x2E},
        {"fill byte", 47, 0x00},
    };
    for (const Damage& damage : damages) {
        Bytes damaged = good;
        damaged[damage.offset] = damage.value;
        EXPECT_NE(fuzz::CheckReFile(damaged, tune, -2), "") << damage.label;
    }
    Bytes longer = good;
    longer.insert(longer.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    longer[7] = 52;
    EXPECT_NE(fuzz::CheckReFile(longer, tune, -2), "") << "more than three fill bytes";
    Bytes odd = good;
    odd.push_back(0xFF);
    EXPECT_NE(fuzz::CheckReFile(odd, tune, -2), "") << "size not a multiple of 4";
}

}  // namespace
}  // namespace tunewright
