// Replays the MIDI fuzz target's checks on its seeds, on the MIDI files other programs made, on
// every input that ever broke one, and on our own files for every real tune, whole, cut short
// and with a byte changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/byte_source.h"
#include "fuzz/midi_properties.h"
#include "midi/midi_writer.h"
#include "rttl/rttl_reader.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

using testing::InputsIn;

TEST(MidiFuzzReplay, SeedsFixturesAndFormerFailuresKeepEveryProperty) {
    std::vector<fs::path> inputs = InputsIn(TUNEWRIGHT_MIDI_FUZZ_SEEDS);
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << TUNEWRIGHT_MIDI_FUZZ_SEEDS;
    for (const char* folder : {TUNEWRIGHT_MIDI_FIXTURES, TUNEWRIGHT_MIDI_FUZZ_REGRESSIONS}) {
        for (const fs::path& input : InputsIn(folder)) {
            inputs.push_back(input);
        }
    }
    int files = 0;
    for (const fs::path& input : inputs) {
        const Bytes bytes = testing::ReadFile(input.string());
        std::string problem;
        EXPECT_NO_THROW(problem = fuzz::CheckMidiReading(bytes)) << input;
        EXPECT_EQ(problem, "") << input;
        ++files;
    }
    EXPECT_GT(files, 15);
}

// Our files for every real tune, and in a sample of them every byte changed and every length
// cut short. The tunes are independent, so two threads share them; the checks report in the
// corpus's order.
TEST(MidiFuzzReplay, OurFilesForEveryRealTuneKeepEveryProperty) {
    std::ifstream corpus(TUNEWRIGHT_CORPUS_TUNES, std::ios::binary);
    ASSERT_TRUE(corpus) << "no corpus at " TUNEWRIGHT_CORPUS_TUNES;
    std::vector<std::string> lines;
    for (std::string line; std::getline(corpus, line);) {
        lines.push_back(line + '\n');
    }
    // Whether each line reads as a tune, and what its checks found.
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
            const Bytes midi = WriteMidi(*tune);
            if (std::string problem = fuzz::CheckMidiReading(midi); !problem.empty()) {
                problems[i].push_back(problem);
            }
            // Every hundredth line rather than every hundredth file: the sample must not
            // depend on how the lines are shared out.
            if (i % 100 != 0) {
                continue;
            }
            for (std::size_t at = 0; at < midi.size(); ++at) {
                Bytes damaged = midi;
                damaged[at] ^= static_cast<std::uint8_t>(1u + at % 255);
                if (std::string problem = fuzz::CheckMidiReading(damaged); !problem.empty()) {
                    problems[i].push_back("byte " + std::to_string(at) + " changed: " + problem);
                }
                if (std::string problem = fuzz::CheckMidiReading({midi.data(), at});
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
