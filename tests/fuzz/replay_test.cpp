// Replays the fuzz target's checks on every input kept for it: the hand-made seeds, every input
// that ever broke a property (tests/data/fuzz-regressions) and the real tunes of the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
#include "support/test_files.h"

namespace tunewright {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().filename() != "README.md") {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

TEST(FuzzReplay, SeedsAndFormerFailuresKeepEveryProperty) {
    std::vector<fs::path> inputs = FilesIn(TUNEWRIGHT_FUZZ_SEEDS);
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << TUNEWRIGHT_FUZZ_SEEDS;
    for (const fs::path& input : FilesIn(TUNEWRIGHT_FUZZ_REGRESSIONS)) {
        inputs.push_back(input);
    }
    for (const fs::path& input : inputs) {
        const Bytes bytes = testing::ReadFile(input.string());
        std::string problem;
        EXPECT_NO_THROW(problem = fuzz::CheckConversion(bytes)) << input;
        EXPECT_EQ(problem, "") << input;
    }
}

TEST(FuzzReplay, EveryRealTuneKeepsEveryProperty) {
    std::ifstream corpus(TUNEWRIGHT_CORPUS_TUNES, std::ios::binary);
    ASSERT_TRUE(corpus) << "no corpus at " TUNEWRIGHT_CORPUS_TUNES;
    std::string line;
    int tunes = 0;
    while (std::getline(corpus, line)) {
        line += '\n';
        const Bytes bytes(line.begin(), line.end());
        EXPECT_EQ(fuzz::CheckConversion(bytes), "") << "line " << tunes + 1;
        ++tunes;
    }
    EXPECT_GT(tunes, 1000);
}

// The RTTL inputs worth replaying: the fuzz seeds, the former failures and every corpus tune
// with its line end.
std::vector<Bytes> SeedsFailuresAndCorpus() {
    std::vector<Bytes> sources;
    for (const char* folder : {TUNEWRIGHT_FUZZ_SEEDS, TUNEWRIGHT_FUZZ_REGRESSIONS}) {
        for (const fs::path& input : FilesIn(folder)) {
            sources.push_back(testing::ReadFile(input.string()));
        }
    }
    std::ifstream corpus(TUNEWRIGHT_CORPUS_TUNES, std::ios::binary);
    for (std::string line; std::getline(corpus, line);) {
        line += '\n';
        sources.emplace_back(line.begin(), line.end());
    }
    return sources;
}

// A source of the replayed inputs that reads, and the RE file written from it with the
// identifier `idFor` gives it.
struct Converted {
    Bytes source;
    Bytes re;
};

template <typename IdFor>
std::vector<Converted> ConvertedInputs(IdFor idFor) {
    std::vector<Converted> converted;
    auto tune = std::make_unique<Tune>();
    for (Bytes& source : SeedsFailuresAndCorpus()) {
        MemorySource input(source);
        ReadFailure failure;
        if (!ReadRttl(input, *tune, failure)) {
            continue;
        }
        MemoryFile file;
        WriteReFile(file, *tune, idFor(source));
        Bytes re(file.Bytes().begin(), file.Bytes().end());
        converted.push_back({std::move(source), std::move(re)});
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
    for (const fs::path& input : FilesIn(TUNEWRIGHT_RE_FUZZ_REGRESSIONS)) {
        const Bytes bytes = testing::ReadFile(input.string());
        bool exact = false;
        EXPECT_EQ(fuzz::CheckReReading(bytes), "") << input;
        EXPECT_EQ(fuzz::CheckRttlRoundTrip(bytes, exact), "") << input;
    }
}

// RTTL -> RE -> RTTL -> RE gives the same RE bytes for every tune that converts: the corpus,
// the seeds and the former failures.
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

// The checks accept a hand-computed example: six entries of 75 units, where the marks open and
// close stretches in both orders.
TEST(FuzzReplay, CheckReFileAcceptsAHandComputedExample) {
    Tune tune;
    tune.name = "Six";
    tune.code = {'S', 'I', 'X', ' '};
    for (const std::uint8_t pitch :
         std::initializer_list<std::uint8_t>{126, 128, 130, 131, 133, 135}) {
        ASSERT_TRUE(tune.notes.Append({pitch, 75}));
    }
    const Bytes example = {
        0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x34,  // identifier 7, length 52
        0x53, 0x49, 0x58, 0x20, 0x00, 0x00, 0x00, 0x00,  // code "SIX ", zeros
        0x04, 0x53, 0x69, 0x78, 0x00,                    // name "Six"
        0x00, 0x02, 0xFC, 0x09, 0x0A, 0x01,              // head trailer, stretch
        0x7E, 0x4B, 0x0A, 0xFE, 0x80, 0x4B,              // c, long, d
        0x0A, 0x01, 0x82, 0x4B, 0x83, 0x4B,              // stretch, e, f
        0x0A, 0xFE, 0x85, 0x4B, 0x87, 0x4B,              // long, g, a
        0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,        // closing bytes
    };
    EXPECT_EQ(fuzz::CheckReFile(example, tune, 7), "");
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
