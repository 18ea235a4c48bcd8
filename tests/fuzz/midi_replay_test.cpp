// Replays the MIDI fuzz target's checks on its seeds, on the MIDI files other programs made, on
// every input that ever broke one, and on our own files for every real tune, whole, cut short
// and with a byte changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/midi_properties.h"
#include "fuzz/our_files.h"
#include "midi/midi_writer.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

TEST(MidiFuzzReplay, SeedsFixturesAndFormerFailuresKeepEveryProperty) {
    EXPECT_GT(fuzz::CheckInputsIn({TUNEWRIGHT_MIDI_FUZZ_SEEDS, TUNEWRIGHT_MIDI_FIXTURES,
                                   TUNEWRIGHT_MIDI_FUZZ_REGRESSIONS},
                                  fuzz::CheckMidiReading),
              15);
}

// Our files for every real tune, and in a sample of them every byte changed and every length
// cut short. The tunes are independent, so two threads share them; the checks report in the
// corpus's order.
TEST(MidiFuzzReplay, OurFilesForEveryRealTuneKeepEveryProperty) {
    const fuzz::OurFilesChecked checked = fuzz::CheckOurFilesForEveryRealTune(
        [](const Tune& tune) { return WriteMidi(tune); }, fuzz::CheckMidiReading);
    for (const std::string& problem : checked.problems) {
        ADD_FAILURE() << problem;
    }
    EXPECT_GT(checked.files, 1600);
    EXPECT_GT(checked.sampled, 14);
}

}  // namespace
}  // namespace tunewright
