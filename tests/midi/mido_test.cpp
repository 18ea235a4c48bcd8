// Our MIDI output as another implementation reads it: Python's mido (Debian's python3-mido).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "midi/midi_writer.h"
#include "support/child_process.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

TEST(MidiByMido, ReadsNotesAsPitchMinus54AndTicksAsUnits) {
    Tune tune;
    tune.name = "Mido";
    tune.code = {'M', 'I', 'D', 'O'};
    for (const NoteEntry entry :
         {NoteEntry{64, 10}, NoteEntry{126, 62}, NoteEntry{126, 31}, NoteEntry{64, 5},
          NoteEntry{64, 7}, NoteEntry{164, 255}, NoteEntry{119, 1}}) {
        ASSERT_TRUE(tune.notes.Append(entry));
    }
    testing::TempDir folder;
    const std::string path = folder / "mido.mid";
    testing::WriteFile(path, WriteMidi(tune));

    if (!std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "no /usr/bin/python3 (tools/install-deps.sh test installs it with mido)";
    }
    const testing::ChildResult result = testing::RunChild(
        {"/usr/bin/python3", std::string(TUNEWRIGHT_TESTS_DIR) + "/midi/read_with_mido.py", path});
    if (result.exitCode == 3) {
        GTEST_SKIP() << "/usr/bin/python3 has no mido (tools/install-deps.sh test installs "
                        "python3-mido)";
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Ticks are units: the notes start and end where the entries' durations add up to, the
    // entries that MIDI would join are marked, and the end of the track keeps the last pause.
    EXPECT_EQ(result.out,
              "type 0 tracks 1 ticks_per_beat 60\n"
              "track_name Mido\n"
              "sequencer_specific at 0\n"
              "set_tempo 480000 at 0\n"
              "note_on 72 channel 0 at 10\n"
              "note_off 72 channel 0 at 72\n"
              "sequencer_specific at 72\n"
              "note_on 72 channel 0 at 72\n"
              "note_off 72 channel 0 at 103\n"
              "sequencer_specific at 108\n"
              "note_on 110 channel 0 at 115\n"
              "note_off 110 channel 0 at 370\n"
              "note_on 65 channel 0 at 370\n"
              "note_off 65 channel 0 at 371\n"
              "end_of_track at 371\n");
}

}  // namespace
}  // namespace tunewright
