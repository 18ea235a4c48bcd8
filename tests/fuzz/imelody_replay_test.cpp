// Replays the iMelody fuzz target's checks on its seeds, on the iMelody files of the fixtures
// (Gammu's and hand-written), on every input that ever broke one, and on our own files for every
// real tune, whole, cut short and with a byte changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/imelody_properties.h"
#include "fuzz/our_files.h"
#include "imelody/imelody_writer.h"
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
    const fuzz::OurFilesChecked checked = fuzz::CheckOurFilesForEveryRealTune(
        [](const Tune& tune) { return testing::ToBytes(WriteImelody(tune, false).text); },
        fuzz::CheckImelodyReading);
    for (const std::string& problem : checked.problems) {
        ADD_FAILURE() << problem;
    }
    EXPECT_GT(checked.files, 1600);
    EXPECT_GT(checked.sampled, 14);
}

}  // namespace
}  // namespace tunewright
