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

TEST(ImelodyFuzzReplay, SeedsFixturesAndFormerFailuresKeepEveryProperty) {
    EXPECT_GT(
        fuzz::CheckInputsIn(
            {TUNEWRIGHT_IMELODY_FUZZ_SEEDS, fs::path(TUNEWRIGHT_IMELODY_FIXTURES) / "gammu",
             fs::path(TUNEWRIGHT_IMELODY_FIXTURES) / "hand", TUNEWRIGHT_IMELODY_FUZZ_REGRESSIONS},
            fuzz::CheckImelodyReading),
        30);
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
