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

TEST(OttFuzzReplay, SeedsFixturesAndFormerFailuresKeepEveryProperty) {
    EXPECT_GT(fuzz::CheckInputsIn({TUNEWRIGHT_OTT_FUZZ_SEEDS, TUNEWRIGHT_OTT_FIXTURES,
                                   TUNEWRIGHT_OTT_FUZZ_REGRESSIONS},
                                  fuzz::CheckOttReading),
              25);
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
