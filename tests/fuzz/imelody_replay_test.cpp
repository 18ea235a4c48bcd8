// Replays the iMelody fuzz target's checks on its seeds, on the iMelody files of the fixtures
// (Gammu's and hand-written), on every input that ever broke one, and on our own files for every
// real tune, whole, cut short and with a byte changed.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/byte_source.h"
#include "fuzz/imelody_properties.h"
#include "imelody/imelody_writer.h"
#include "rttl/rttl_reader.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::InputsIn;

TEST(ImelodyFuzzReplay, SeedsFixturesAndFormerFailuresKeepEveryProperty) {
    std::vector<fs::path> inputs = InputsIn(TUNEWRIGHT_IMELODY_FUZZ_SEEDS);
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << TUNEWRIGHT_IMELODY_FUZZ_SEEDS;
    for (const fs::path& folder : {fs::path(TUNEWRIGHT_IMELODY_FIXTURES) / "gammu",
                                   fs::path(TUNEWRIGHT_IMELODY_FIXTURES) / "hand",
                                   fs::path(TUNEWRIGHT_IMELODY_FUZZ_REGRESSIONS)}) {
        for (const fs::path& input : InputsIn(folder)) {
            inputs.push_back(input);
        }
    }
    int files = 0;
    for (const fs::path& input : inputs) {
        const Bytes bytes = testing::ReadFile(input.string());
        std::string problem;
        EXPECT_NO_THROW(problem = fuzz::CheckImelodyReading(bytes)) << input;
        EXPECT_EQ(problem, "") << input;
        ++files;
    }
    EXPECT_GT(files, 30);
}

// Our files for every real tune, and in a sample of them every byte changed and every length
// cut short. The tunes are independent, so two threads share them; the checks report in the
// corpus's order.
TEST(ImelodyFuzzReplay, OurFilesForEveryRealTuneKeepEveryProperty) {
    std::ifstream corpus(TUNEWRIGHT_CORPUS_TUNES, std::ios::binary);
    ASSERT_TRUE(corpus) << "no corpus at " TUNEWRIGHT_CORPUS_TUNES;
    std::vector<std::string> lines;
    for (std::string line; std::getline(corpus, line);) {
        lines.push_back(line + '\n');
    }
    std::vector<char> read(lines.size(), 0);
    std::vector<std::vector<std::string>> problems(lines.size());
    const auto check = [&](std::size_t first, std::size_t step) {
        auto tune = std::make_unique<Tune>();
        for (std::size_t i = first; i < lines.size(); i += step) {
            const Bytes source(lines[i].begin(), lines[i].end());
            MemorySource input(source);
            ReadFailure failure;
            if (!ReadRttl(input, *tune, failure)) {
                continue;
            }
            read[i] = 1;
            const std::string text = WriteImelody(*tune, false).text;
            const Bytes imy(text.begin(), text.end());
            if (std::string problem = fuzz::CheckImelodyReading(imy); !problem.empty()) {
                problems[i].push_back(problem);
            }
            if (i % 100 != 0) {
                continue;
            }
            for (std::size_t at = 0; at < imy.size(); ++at) {
                Bytes damaged = imy;
                damaged[at] ^= static_cast<std::uint8_t>(1u + at % 255);
                if (std::string problem = fuzz::CheckImelodyReading(damaged); !problem.empty()) {
                    problems[i].push_back("byte " + std::to_string(at) + " changed: " + problem);
                }
                if (std::string problem = fuzz::CheckImelodyReading({imy.data(), at});
                    !problem.empty()) {
                    problems[i].push_back("cut to " + std::to_string(at) + ": " + problem);
                }
            }
        }
    };
    std::thread other(check, 1, 2);
    check(0, 2);
    other.join();
    int files = 0;
    int sampled = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        files += read[i];
        sampled += read[i] != 0 && i % 100 == 0;
        for (const std::string& problem : problems[i]) {
            ADD_FAILURE() << problem << " in " << lines[i];
        }
    }
    EXPECT_GT(files, 1600);
    EXPECT_GT(sampled, 14);
}

}  // namespace
}  // namespace tunewright
