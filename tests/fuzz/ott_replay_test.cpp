// Replays the OTT fuzz target's checks on its seeds, on Gammu's ringing tones, on every input
// that ever broke one, and on our own ringing tones for every real tune, whole, cut short and
// with a byte changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/byte_source.h"
#include "fuzz/ott_properties.h"
#include "ott/ott_writer.h"
#include "rttl/rttl_reader.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

TEST(OttFuzzReplay, SeedsFixturesAndFormerFailuresKeepEveryProperty) {
    std::vector<fs::path> inputs = testing::InputsIn(TUNEWRIGHT_OTT_FUZZ_SEEDS);
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << TUNEWRIGHT_OTT_FUZZ_SEEDS;
    for (const char* folder : {TUNEWRIGHT_OTT_FIXTURES, TUNEWRIGHT_OTT_FUZZ_REGRESSIONS}) {
        for (const fs::path& input : testing::InputsIn(folder)) {
            inputs.push_back(input);
        }
    }
    int files = 0;
    for (const fs::path& input : inputs) {
        const Bytes bytes = testing::ReadFile(input.string());
        std::string problem;
        EXPECT_NO_THROW(problem = fuzz::CheckOttReading(bytes)) << input;
        EXPECT_EQ(problem, "") << input;
        ++files;
    }
    EXPECT_GT(files, 25);
}

// Our ringing tones for every real tune, and in a sample of them every byte changed and every
// length cut short.
TEST(OttFuzzReplay, OurFilesForEveryRealTuneKeepEveryProperty) {
    std::ifstream corpus(TUNEWRIGHT_CORPUS_TUNES, std::ios::binary);
    ASSERT_TRUE(corpus) << "no corpus at " TUNEWRIGHT_CORPUS_TUNES;
    auto tune = std::make_unique<Tune>();
    int files = 0;
    int sampled = 0;
    int line = 0;
    for (std::string text; std::getline(corpus, text);) {
        ++line;
        text += '\n';
        const Bytes source(text.begin(), text.end());
        MemorySource input(source);
        ReadFailure failure;
        if (!ReadRttl(input, *tune, failure)) {
            continue;
        }
        ++files;
        const Bytes ott = WriteOtt(*tune, false).bytes;
        EXPECT_EQ(fuzz::CheckOttReading(ott), "") << "line " << line;
        if (line % 100 != 0) {
            continue;
        }
        ++sampled;
        for (std::size_t at = 0; at < ott.size(); ++at) {
            Bytes damaged = ott;
            damaged[at] ^= static_cast<std::uint8_t>(1u + at % 255);
            EXPECT_EQ(fuzz::CheckOttReading(damaged), "")
                << "line " << line << ", byte " << at << " changed";
            EXPECT_EQ(fuzz::CheckOttReading({ott.data(), at}), "")
                << "line " << line << ", cut to " << at;
        }
    }
    EXPECT_GT(files, 1600);
    EXPECT_GT(sampled, 14);
}

}  // namespace
}  // namespace tunewright
