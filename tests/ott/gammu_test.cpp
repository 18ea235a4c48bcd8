// Our ringing tones as another implementation reads them: Gammu (Debian's gammu) turns each into
// a MIDI file, which Python's mido reads; Gammu's notes must be ours, note for note, in pitch,
// length and the pauses between them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/byte_source.h"
#include "ott/ott_reader.h"
#include "ott/ott_writer.h"
#include "rttl/rttl_reader.h"
#include "support/child_process.h"
#include "support/test_files.h"
#include "tune/title.h"

namespace tunewright {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Gammu puts RTTL's a5 (pitch code 135) on MIDI's note 69, 440 Hz.
constexpr int kGammuNoteOfPitch0 = -66;

// One sound as it plays: a MIDI note (or none for a pause) and its length in ms.
struct Sound {
    int note = -1;
    double ms = 0;
};

// Our reading of a ringing tone as sounds: the one-unit pauses that reading puts between two
// equal notes left out, a run of entries of one pitch (a note longer than 255 units) one sound,
// and pauses in a row one silence.
std::vector<Sound> OurSounds(const Tune& tune) {
    const auto entries = tune.notes.Entries();
    std::vector<Sound> sounds;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NoteEntry& entry = entries[i];
        const int note = entry.pitch == kPausePitch ? -1 : entry.pitch + kGammuNoteOfPitch0;
        const bool separator = entry == NoteEntry{kPausePitch, 1} && i > 0 &&
                               i + 1 < entries.size() && entries[i - 1].pitch != kPausePitch &&
                               entries[i - 1].pitch == entries[i + 1].pitch;
        if (separator) {
            sounds.push_back({-2, 0});  // a mark that keeps the two notes apart
            continue;
        }
        // Pauses in a row are one silence in MIDI.
        const bool continues = !sounds.empty() && sounds.back().note == note &&
                               (note == -1 || entries[i - 1].duration == 255);
        if (continues) {
            sounds.back().ms += entry.duration * 8.0;
        } else {
            sounds.push_back({note, entry.duration * 8.0});
        }
    }
    std::erase_if(sounds, [](const Sound& s) { return s.note == -2; });
    return sounds;
}

// Gammu's MIDI file as mido reads it (tests/midi/read_with_mido.py), as sounds; the closing
// silence is not a sound. Sets `tickMs` to the length of a tick.
std::vector<Sound> GammuSounds(const std::string& printed, double& tickMs) {
    std::istringstream lines(printed);
    std::vector<Sound> sounds;
    double ticksPerBeat = 0;
    double usPerBeat = 0;
    long lastOff = 0;
    long onAt = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "type") {
            std::string skip;
            words >> skip >> skip >> skip >> ticksPerBeat;
        } else if (word == "set_tempo") {
            words >> usPerBeat;
        } else if (word == "note_on" || word == "note_off") {
            int note = 0;
            std::string skip;
            long at = 0;
            words >> note >> skip >> skip >> skip >> at;
            if (word == "note_on") {
                if (at > lastOff) {
                    sounds.push_back({-1, static_cast<double>(at - lastOff)});
                }
                onAt = at;
            } else {
                sounds.push_back({note, static_cast<double>(at - onAt)});
                lastOff = at;
            }
        }
    }
    tickMs = usPerBeat / ticksPerBeat / 1000.0;
    for (Sound& sound : sounds) {
        sound.ms *= tickMs;
    }
    return sounds;
}

bool HaveGammu() {
    return fs::exists("/usr/bin/gammu");
}

// Writes `tune` as a ringing tone, has Gammu read it, and compares the notes.
void CheckThroughGammu(const Tune& tune, const testing::TempDir& folder) {
    const OttBytes ott = WriteOtt(tune, false);
    const std::string ours = folder / "ours.ott";
    const std::string midi = folder / "back.mid";
    fs::remove(midi);
    testing::WriteFile(ours, ott.bytes);
    const testing::ChildResult gammu =
        testing::RunChild({"/usr/bin/gammu", "copyringtone", ours, midi});
    ASSERT_EQ(gammu.exitCode, 0) << gammu.out << gammu.err;
    const testing::ChildResult mido = testing::RunChild(
        {"/usr/bin/python3", std::string(TUNEWRIGHT_TESTS_DIR) + "/midi/read_with_mido.py", midi});
    if (mido.exitCode == 3) {
        GTEST_SKIP() << "/usr/bin/python3 has no mido (tools/install-deps.sh test installs "
                        "python3-mido)";
    }
    ASSERT_EQ(mido.exitCode, 0) << mido.err;

    auto back = std::make_unique<Tune>();
    MemorySource source(ott.bytes);
    std::vector<std::string> warnings;
    ReadFailure failure;
    ASSERT_TRUE(ReadOtt(source, *back, warnings, failure)) << Describe(failure);
    std::vector<Sound> ours_ = OurSounds(*back);
    // Gammu's file ends with its last note: a closing pause is not in it.
    if (!ours_.empty() && ours_.back().note == -1) {
        ours_.pop_back();
    }
    double tickMs = 0;
    const std::vector<Sound> theirs = GammuSounds(mido.out, tickMs);
    ASSERT_EQ(theirs.size(), ours_.size()) << mido.out;
    // Our lengths are truncated to 8 ms units, Gammu's to its ticks.
    const double tolerance = 8 + tickMs;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        SCOPED_TRACE("sound " + std::to_string(i));
        EXPECT_EQ(theirs[i].note, ours_[i].note);
        EXPECT_NEAR(theirs[i].ms, ours_[i].ms, tolerance);
    }
}

TEST(OttByGammu, ReadsOurRingingTonesOfRealTunesAsWeDo) {
    if (!HaveGammu()) {
        GTEST_SKIP() << "no /usr/bin/gammu (tools/install-deps.sh test installs gammu)";
    }
    testing::TempDir folder;
    int tunes = 0;
    for (const fs::path& input : testing::InputsIn(std::string(TUNEWRIGHT_TEST_DATA) + "/ott")) {
        if (input.extension() != ".txt") {
            continue;
        }
        SCOPED_TRACE(input.filename().string());
        const Bytes text = testing::ReadFile(input.string());
        auto tune = std::make_unique<Tune>();
        MemorySource source(text);
        ReadFailure failure;
        ASSERT_TRUE(ReadRttl(source, *tune, failure)) << Describe(failure);
        CheckThroughGammu(*tune, folder);
        ++tunes;
    }
    EXPECT_EQ(tunes, 10);
}

// What the real tunes do not hold: triplets and double dots (a tempo that is not standard), long
// notes and pauses, all four scales, equal notes in a row.
TEST(OttByGammu, ReadsTripletsLongNotesAndEveryScaleAsWeDo) {
    if (!HaveGammu()) {
        GTEST_SKIP() << "no /usr/bin/gammu (tools/install-deps.sh test installs gammu)";
    }
    testing::TempDir folder;
    const std::vector<std::vector<NoteEntry>> tunes = {
        {{126, 62}, {128, 31}, {64, 62}, {130, 93}, {64, 1}, {130, 93}},
        {{126, 255},
         {126, 255},
         {126, 255},
         {126, 255},
         {126, 180},
         {64, 255},
         {64, 255},
         {64, 255},
         {64, 255},
         {64, 180},
         {119, 255},
         {119, 45}},
        {{119, 30}, {131, 30}, {143, 30}, {161, 30}, {64, 45}, {145, 52}},
    };
    for (const auto& entries : tunes) {
        Tune tune;
        TitleTune(tune, "Gammu");
        for (const NoteEntry& entry : entries) {
            ASSERT_TRUE(tune.notes.Append(entry));
        }
        ASSERT_EQ(WriteOtt(tune, false).differingEntries, 0u);
        CheckThroughGammu(tune, folder);
    }
}

}  // namespace
}  // namespace tunewright
