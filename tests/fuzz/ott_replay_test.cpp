// Replays the OTT fuzz target's checks on its seeds, on Gammu's ringing tones, on every input
// that ever broke one, and on our own ringing tones for every real tune, whole, cut short and
// with a byte changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/ott_properties.h"
#include "fuzz/our_files.h"
#include "ott/ott_writer.h"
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
    const fuzz::OurFilesChecked checked = fuzz::CheckOurFilesForEveryRealTune(
        [](const Tune& tune) { return WriteOtt(tune, false).bytes; }, fuzz::CheckOttReading);
    for (const std::string& problem : checked.problems) {
        ADD_FAILURE() << problem;
    }
    EXPECT_GT(checked.files, 1600);
    EXPECT_GT(checked.sampled, 14);
}

}  // namespace
}  // namespace tunewright
