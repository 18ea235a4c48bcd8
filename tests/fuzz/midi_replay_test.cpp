// Replays the MIDI fuzz target's checks on its seeds, on the MIDI files other programs made, on
// every input that ever broke one, and on our own files for every real tune, whole, cut short
// and with a byte changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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
// cut short.
TEST(MidiFuzzReplay, OurFilesForEveryRealTuneKeepEveryProperty) {
    std::ifstream corpus(TUNEWRIGHT_CORPUS_TUNES, std::ios::binary);
    ASSERT_TRUE(corpus) << "no corpus at " TUNEWRIGHT_CORPUS_TUNES;
    auto tune = std::make_unique<Tune>();
    int files = 0;
    for (std::string line; std::getline(corpus, line);) {
        line += '\n';
        const Bytes source(line.begin(), line.end());
        MemorySource input(source);
        ReadFailure failure;
        if (!ReadRttl(input, *tune, failure)) {
            continue;
        }
        const Bytes midi = WriteMidi(*tune);
        EXPECT_EQ(fuzz::CheckMidiReading(midi), "") << line;
        if (files++ % 100 != 0) {
            continue;
        }
        for (std::size_t at = 0; at < midi.size(); ++at) {
            Bytes damaged = midi;
            damaged[at] ^= static_cast<std::uint8_t>(1u + at % 255);
            EXPECT_EQ(fuzz::CheckMidiReading(damaged), "") << "byte " << at << " changed";
            EXPECT_EQ(fuzz::CheckMidiReading({midi.data(), at}), "") << "cut to " << at;
        }
    }
    EXPECT_GT(files, 1600);
}

}  // namespace
}  // namespace tunewright
