// tunewright-cli with MIDI files, run as a shell runs it: convert and show take them by their
// content, midi writes tunes as MIDI files that Python's mido reads and that convert back to the
// same RE files, and never replaces another program's MIDI file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "files/byte_source.h"
#include "files/memory_file.h"
#include "midi/midi_reader.h"
#include "re/re_reader.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ChildResult;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr std::string_view kTry = "Try 'tunewright-cli --help'.\n";

std::string Fixture(const std::string& name) {
    return std::string(TUNEWRIGHT_TEST_DATA) + "/midi/" + name;
}

// The RE file that converting the MIDI file `bytes` with `options` must give, by the reader the
// MIDI fixtures' own tests check against the files' sources.
Bytes ExpectedRe(const Bytes& bytes, MidiOptions options, std::int32_t id) {
    Tune tune;
    MidiReport report;
    ReadFailure failure;
    EXPECT_TRUE(ReadMidi(bytes, options, tune, report, failure)) << Describe(failure);
    MemoryFile image;
    WriteReFile(image, tune, id);
    return {image.Bytes().begin(), image.Bytes().end()};
}

Tune ReadRe(const std::string& path) {
    Tune tune;
    std::int32_t id = 0;
    ReadFailure failure;
    EXPECT_TRUE(ReadReFile(ReadFile(path), tune, id, failure)) << path << ": " << Describe(failure);
    return tune;
}

// A type 0 file at 96 ticks a quarter note and 500,000 us a quarter, of one track with `events`
// (times between them as one byte, or as the variable-length bytes given) and its end.
Bytes ForeignMidi(const Bytes& events) {
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const std::size_t length = events.size() + 4;
    for (const int shift : {24, 16, 8, 0}) {
        file.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    file.insert(file.end(), events.begin(), events.end());
    file.insert(file.end(), {0, 0xFF, 0x2F, 0});
    return file;
}

class MidiCli : public ::testing::Test {
protected:
    ChildResult Run(const std::vector<std::string>& arguments) {
        return testing::RunCli(dir_, arguments);
    }

    void CopyFixture(const std::string& name, const std::string& as = {}) {
        std::filesystem::copy_file(Fixture(name), dir_ / (as.empty() ? name : as));
    }

    TempDir dir_;
};

// A source is MIDI by its first bytes, whatever its name: a MIDI file named .txt converts as
// MIDI, an RTTL tune titled "MThd" as RTTL (in a .mid file it is taken for a damaged MIDI file,
// as its name says: tests/formats/). The same log lines, identifiers, exit
// codes and reasons as for RTTL sources; what reading changed goes to standard error.
TEST_F(MidiCli, ConvertTakesMidiFilesByTheirContent) {
    const std::vector<std::string> fixtures = {
        "melody-chords-drums.mid", "drums-only.mid",  "tempo-change.mid", "low-tune.mid",
        "rests-and-ties.mid",      "no-notes.mid",    "strummed.mid",     "overlapping.mid",
        "velocity-zero.mid",       "zero-length.mid", "truncated.mid"};
    for (const std::string& name : fixtures) {
        CopyFixture(name);
    }
    CopyFixture("tempo-change.mid", "renamed.txt");
    constexpr std::string_view kMthdTune = "MThd:d=4,o=5,b=120:c,e";
    WriteFile(dir_ / "mthd.txt", kMthdTune);
    std::vector<std::string> arguments = {"convert", "--first-id", "7"};
    arguments.insert(arguments.end(), fixtures.begin(), fixtures.end());
    arguments.insert(arguments.end(), {"renamed.txt", "./mthd.txt"});

    const ChildResult result = Run(arguments);

    EXPECT_EQ(result.out,
              "melody-chords-drums.mid -> Converted OK\n"
              "drums-only.mid -> Convertion FAILED\n"
              "tempo-change.mid -> Converted OK\n"
              "low-tune.mid -> Converted OK\n"
              "rests-and-ties.mid -> Converted OK\n"
              "no-notes.mid -> Convertion FAILED\n"
              "strummed.mid -> Converted OK\n"
              "overlapping.mid -> Converted OK\n"
              "velocity-zero.mid -> Converted OK\n"
              "zero-length.mid -> Converted OK\n"
              "truncated.mid -> Convertion FAILED\n"
              "renamed.txt -> Converted OK\n"
              "mthd.txt -> Converted OK\n");
    // By default the melody part, and which one goes to standard error with the reason.
    const std::string harmonised =
        "alone (one note at a time, the highest part, mostly in steps)\n";
    EXPECT_EQ(result.err,
              "melody-chords-drums.mid: the tune is track 2 \"Harbour Lights\" " + harmonised +
                  "drums-only.mid: the file has only percussion notes (channel 10)\n"
                  "tempo-change.mid: the tune is track 2 " +
                  harmonised +
                  "low-tune.mid: the tune is moved up 2 octaves, so that all its 11 notes fit f4 "
                  "to d8\n"
                  "no-notes.mid: the file has no notes\n"
                  "strummed.mid: the tune is track 2 \"Melody\" alone (named as a melody)\n"
                  "truncated.mid: the chunk's length field says 22 bytes, but the file ends 16 "
                  "bytes after it at byte 18\n"
                  "renamed.txt: the tune is track 2 " +
                  harmonised);
    EXPECT_EQ(result.exitCode, 1);

    std::int32_t id = 7;
    for (const std::string& name : fixtures) {
        const std::string stem = name.substr(0, name.size() - 4);
        const std::string re = dir_ / (stem + ".re");
        if (!std::filesystem::exists(re)) {
            continue;
        }
        EXPECT_EQ(ReadFile(re), ExpectedRe(ReadFile(Fixture(name)), {.fallbackTitle = stem}, id))
            << name;
        ++id;
    }
    EXPECT_EQ(id, 15);
    EXPECT_EQ(ReadFile(dir_ / "renamed.re"),
              ExpectedRe(ReadFile(Fixture("tempo-change.mid")), {.fallbackTitle = "renamed"}, 15));
    const Tune mthd = ReadRe(dir_ / "mthd.re");
    EXPECT_EQ(mthd.name, "MThd");
    EXPECT_EQ(mthd.notes.Size(), 2u);
    EXPECT_EQ(testing::IdentifierOf(dir_ / "mthd.re"), 16);
}

// --track, --channel, --all-parts, --transpose, --start and --seconds give what the reader gives
// with them; values out of range are mistakes in the command line, and a track the file lacks
// fails that file.
TEST_F(MidiCli, OptionsChooseThePartAndAreChecked) {
    CopyFixture("melody-chords-drums.mid", "song.mid");
    const Bytes song = ReadFile(Fixture("melody-chords-drums.mid"));
    const struct {
        std::vector<std::string> options;
        MidiOptions expected;
    } cases[] = {
        {{"--track", "3"}, {.track = 3}},
        {{"--channel", "10"}, {.channel = 10}},
        {{"--channel=2", "--transpose", "-5"}, {.channel = 2, .transpose = -5}},
        {{"--transpose", "24", "--seconds", "3"}, {.transpose = 24, .seconds = 3}},
        {{"--all-parts"}, {.allParts = true}},
        {{"--start", "2", "--seconds", "3"}, {.start = 2, .seconds = 3}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"convert", "song.mid"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ChildResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 0) << c.options[0] << ": " << result.err;
        MidiOptions expected = c.expected;
        expected.fallbackTitle = "song";
        EXPECT_EQ(ReadFile(dir_ / "song.re"), ExpectedRe(song, expected, 100)) << c.options[0];
    }

    const struct {
        std::vector<std::string> arguments;
        std::string err;
        int exitCode;
    } mistakes[] = {
        {{"convert", "--channel", "17", "song.mid"},
         "tunewright-cli: --channel must be between 1 and 16\n" + std::string(kTry),
         2},
        {{"render", "--track", "0", "song.mid"},
         "tunewright-cli: --track must be between 1 and 65535\n" + std::string(kTry),
         2},
        {{"show", "--seconds", "-1", "song.mid"},
         "tunewright-cli: --seconds must be between 1 and 86400\n" + std::string(kTry),
         2},
        {{"midi", "--transpose", "x", "song.mid"},
         "tunewright-cli: --transpose must be a whole number, not 'x'\n" + std::string(kTry),
         2},
        {{"convert", "--track", "9", "song.mid"},
         "song.mid: there is no track 9: the file has 4 tracks\n",
         1},
        {{"convert", "--all-parts", "--channel", "1", "song.mid"},
         "tunewright-cli: --channel cannot go with --all-parts\n" + std::string(kTry),
         2},
        {{"render", "--start", "-1", "song.mid"},
         "tunewright-cli: --start must be between 0 and 86400\n" + std::string(kTry),
         2},
        {{"convert", "--start", "9", "song.mid"},
         "song.mid: the notes taken end at 8.6 s, before the start asked for, 9 s\n",
         1},
    };
    std::filesystem::remove(dir_ / "song.re");
    for (const auto& mistake : mistakes) {
        const ChildResult result = Run(mistake.arguments);
        EXPECT_EQ(result.err, mistake.err) << mistake.arguments[1];
        EXPECT_EQ(result.exitCode, mistake.exitCode) << mistake.arguments[1];
    }
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"song.mid"});
}

TEST_F(MidiCli, ShowListsTracksAndChannelsWithTheTuneTheFileGives) {
    CopyFixture("melody-chords-drums.mid");
    CopyFixture("drums-only.mid");
    CopyFixture("low-tune.mid");

    const ChildResult result = Run({"show", "melody-chords-drums.mid", "drums-only.mid"});

    EXPECT_EQ(result.out,
              "melody-chords-drums.mid: MIDI type 1, 4 tracks, 480 ticks per quarter note, 8.6 s\n"
              "  track 1 \"Harbour Lights\": no notes\n"
              "  track 2 \"Harbour Lights\": channel 1, 18 notes, g4 (67) to e5 (76)\n"
              "  track 3: channel 2, 8 notes, c2 (36) to g2 (43)\n"
              "  track 3: channel 3, 24 notes, c3 (48) to d4 (62)\n"
              "  track 4: channel 10 (percussion), 16 notes, c2 (36) to f#2 (42)\n"
              "  the default takes track 2 \"Harbour Lights\": one note at a time, the highest "
              "part, mostly in steps\n"
              "  as a tune: \"Harbour Ligh\" (code HARB), 18 notes, 0 pauses, 8.6 s\n"
              "drums-only.mid: MIDI type 0, 1 track, 480 ticks per quarter note, 0.5 s\n"
              "  track 1: channel 10 (percussion), 2 notes, c2 (36) to d2 (38)\n");
    EXPECT_EQ(result.err, "drums-only.mid: the file has only percussion notes (channel 10)\n");
    EXPECT_EQ(result.exitCode, 1);

    // The options act on the tune shown; what reading changed goes to standard error.
    const ChildResult chords = Run({"show", "--track", "3", "--json", "melody-chords-drums.mid"});
    EXPECT_EQ(chords.exitCode, 0);
    EXPECT_NE(chords.out.find("\"tracks\":[{\"track\":1,\"name\":\"Harbour Lights\","
                              "\"channels\":[]},"),
              std::string::npos)
        << chords.out;
    EXPECT_NE(chords.out.find("{\"channel\":10,\"notes\":16,\"lowest\":36,\"highest\":42,"
                              "\"percussion\":true}"),
              std::string::npos)
        << chords.out;
    Tune tune;
    MidiReport report;
    ReadFailure failure;
    ASSERT_TRUE(ReadMidi(ReadFile(Fixture("melody-chords-drums.mid")), {.track = 3}, tune, report,
                         failure));
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(chords.err, "melody-chords-drums.mid: " + report.warnings[0] + "\n");
    std::ostringstream entries;
    for (const NoteEntry& entry : tune.notes.Entries()) {
        entries << (entries.tellp() == 0 ? "[" : ",[") << int{entry.pitch} << ","
                << int{entry.duration} << "]";
    }
    EXPECT_NE(chords.out.find("\"entries\":[" + entries.str() + "]}\n"), std::string::npos)
        << chords.out;

    // As RTTL: the tune alone, and a tune no tempo gives exactly exits 1, as for RE files.
    const ChildResult rtttl = Run({"show", "--rtttl", "low-tune.mid"});
    EXPECT_TRUE(rtttl.out.starts_with("Low Tune:")) << rtttl.out;
    EXPECT_EQ(std::count(rtttl.out.begin(), rtttl.out.end(), '\n'), 1);
}

// Below a MIDI file's tracks, the part that the default takes and why: a part named as a
// melody, the part that looks most like one, or every part where none stands out; nothing for a
// file of ours, whose tune is taken as written.
TEST_F(MidiCli, ShowSaysWhichPartTheDefaultTakesAndWhy) {
    CopyFixture("strummed.mid");
    CopyFixture("mozart-k545.mid");
    // Two channels of one track playing the same notes.
    WriteFile(dir_ / "unison.mid",
              ForeignMidi({0, 0x90, 72, 64, 0, 0x91, 72, 64, 96, 0x80, 72, 64, 0, 0x81, 72, 64}));
    ASSERT_EQ(Run({"convert", "strummed.mid"}).exitCode, 0);
    ASSERT_EQ(Run({"midi", "strummed.re", "--out", "ours.mid"}).exitCode, 0);

    const ChildResult result =
        Run({"show", "strummed.mid", "mozart-k545.mid", "unison.mid", "ours.mid"});

    const auto linesOf = [&](const std::string& file) {
        std::istringstream lines(result.out);
        std::string found;
        bool inFile = false;
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("  ")) {
                inFile = line.starts_with(file + ":");
            } else if (inFile && line.starts_with("  the default takes")) {
                found += line + "\n";
            }
        }
        return found;
    };
    EXPECT_EQ(linesOf("strummed.mid"),
              "  the default takes track 2 \"Melody\": named as a melody\n");
    EXPECT_EQ(linesOf("mozart-k545.mid"),
              "  the default takes track 2: one note at a time, the highest part, mostly in "
              "steps, the most notes\n");
    EXPECT_EQ(linesOf("unison.mid"),
              "  the default takes every part: no part stands out as the melody\n");
    EXPECT_EQ(linesOf("ours.mid"), "");
    // Listed once: the part taken is not said again on standard error.
    EXPECT_EQ(result.err,
              "mozart-k545.mid: the tune is moved up 1 octave, so that all its 63 "
              "notes fit f4 to d8\n");
    EXPECT_EQ(result.exitCode, 0);
}

// Each source's tune beside it as song.mid, one log line each as render prints them: note
// numbers p - 54, and one tick per 8 ms unit, so that every note starts and ends where the RE
// file's durations add up to, as Python's mido reads the file.
TEST_F(MidiCli, MidiWritesEachTuneAsMidoReadsIt) {
    WriteFile(dir_ / "a.txt", "Mix:d=4,o=5,b=63:1c,1c,p,p,32g,8a#6,2p,1f4,8p");
    WriteFile(dir_ / "b.txt", "Bee:d=8,o=6,b=200:c,c,c,4p,2d#7");
    ASSERT_EQ(Run({"convert", "a.txt"}).exitCode, 0);

    const ChildResult result = Run({"midi", "a.re", "b.txt", "missing.re", "a.re"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "a.re -> Exported OK\nb.txt -> Exported OK\n");
    EXPECT_TRUE(result.err.starts_with("tunewright-cli: cannot open missing.re: ")) << result.err;

    // A MIDI source written beside itself is refused as a file in the way is, pointing to --out.
    const ChildResult failed = Run({"midi", "a.mid", "a.re"});
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err,
              "tunewright-cli: cannot replace a.mid: it is the source being written as MIDI; name "
              "another file with --out\n");

    if (!std::filesystem::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "no /usr/bin/python3 (tools/install-deps.sh test installs it with mido)";
    }
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        const testing::ChildResult mido = testing::RunChild(
            {"/usr/bin/python3", std::string(TUNEWRIGHT_TESTS_DIR) + "/midi/read_with_mido.py",
             dir_ / (std::string(name) + ".mid")});
        if (mido.exitCode == 3) {
            GTEST_SKIP() << "/usr/bin/python3 has no mido (tools/install-deps.sh test installs "
                            "python3-mido)";
        }
        ASSERT_EQ(mido.exitCode, 0) << mido.err;
        Tune tune;
        if (std::string(name) == "a") {
            tune = ReadRe(dir_ / "a.re");
        } else {
            const Bytes text = testing::ToBytes("Bee:d=8,o=6,b=200:c,c,c,4p,2d#7");
            MemorySource source(text);
            ReadFailure failure;
            ASSERT_TRUE(ReadRttl(source, tune, failure));
        }
        std::string expected = "type 0 tracks 1 ticks_per_beat 60\n";
        std::uint64_t tick = 0;
        for (const NoteEntry& entry : tune.notes.Entries()) {
            if (entry.pitch != kPausePitch) {
                const std::string key = std::to_string(entry.pitch - 54);
                expected += "note_on " + key + " channel 0 at " + std::to_string(tick) + "\n";
                expected += "note_off " + key + " channel 0 at " +
                            std::to_string(tick + entry.duration) + "\n";
            }
            tick += entry.duration;
        }
        expected += "end_of_track at " + std::to_string(tick) + "\n";
        std::string notes;
        std::istringstream lines(mido.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("type") || line.starts_with("note_") ||
                line.starts_with("end_of_track")) {
                notes += line + "\n";
            }
        }
        EXPECT_EQ(notes, expected);
        EXPECT_NE(mido.out.find("set_tempo 480000 at 0\n"), std::string::npos) << mido.out;
    }
}

// song.mid -> convert -> song.re -> midi song.re must not cost the user their own song.mid:
// only a file that Tunewright wrote (or an empty one) is replaced, with or without --out.
TEST_F(MidiCli, MidiNeverReplacesAFileTunewrightDidNotWrite) {
    CopyFixture("strummed.mid", "song.mid");
    const Bytes theirs = ReadFile(dir_ / "song.mid");
    ASSERT_EQ(Run({"convert", "song.mid"}).exitCode, 0);

    ChildResult result = Run({"midi", "song.re"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "tunewright-cli: cannot replace song.mid: it is a MIDI file that Tunewright did not "
              "write; name another file with --out\n");
    EXPECT_EQ(ReadFile(dir_ / "song.mid"), theirs);

    WriteFile(dir_ / "notes.txt", "my notes");
    result = Run({"midi", "song.re", "--out", "notes.txt"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err,
              "tunewright-cli: cannot replace notes.txt: it is not a MIDI file; name another "
              "file\n");
    EXPECT_EQ(ReadFile(dir_ / "notes.txt"), testing::ToBytes("my notes"));

    // Our own file, and an empty one, are replaced; standard output gets the same bytes.
    WriteFile(dir_ / "ours.mid", "");
    for (int round = 0; round < 2; ++round) {
        result = Run({"midi", "--out", "ours.mid", "song.re"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "song.re -> Exported OK\n");
    }
    result = Run({"midi", "--out", "-", "song.re"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "song.re -> Exported OK\n");
    const Bytes ours = ReadFile(dir_ / "ours.mid");
    EXPECT_EQ(result.out, std::string(ours.begin(), ours.end()));
    EXPECT_TRUE(LooksLikeMidi(ours));

    result = Run({"midi", "--out", "x.mid", "song.re", "song.mid"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "tunewright-cli: --out takes exactly one file to write as MIDI\n" +
                              std::string(kTry));
    EXPECT_EQ(dir_.Names(),
              (std::vector<std::string>{"notes.txt", "ours.mid", "song.mid", "song.re"}));
}

// A tune through MIDI and back is the same RE file, whatever made it: each fixture, and a note
// and a pause too long for one entry.
TEST_F(MidiCli, RoundTripsThroughMidiGiveTheSameReFile) {
    std::vector<std::string> names = {
        "melody-chords-drums.mid", "tempo-change.mid", "low-tune.mid",
        "rests-and-ties.mid",      "strummed.mid",     "overlapping.mid"};
    for (const std::string& name : names) {
        CopyFixture(name);
    }
    // c5 for ten quarter notes (5 s, 625 units), a rest as long, then e5 for a quarter.
    WriteFile(dir_ / "long.mid", ForeignMidi({0, 0x90, 72, 100, 0x87, 0x40, 0x80, 72, 0, 0x87, 0x40,
                                              0x90, 76, 100, 0x60, 0x80, 76, 0}));
    names.push_back("long.mid");
    std::filesystem::create_directory(dir_.Path() / "back");

    std::vector<std::string> convert = {"convert", "--first-id", "-3"};
    convert.insert(convert.end(), names.begin(), names.end());
    ASSERT_EQ(Run(convert).exitCode, 0);
    std::vector<std::string> midi = {"midi"};
    std::vector<std::string> back = {"convert", "--first-id", "-3", "--output-dir", "back"};
    for (const std::string& name : names) {
        const std::string stem = name.substr(0, name.size() - 4);
        std::filesystem::rename(dir_ / name, dir_ / (stem + ".original"));
        midi.push_back(stem + ".re");
        back.push_back(name);
    }
    const ChildResult exported = Run(midi);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const ChildResult converted = Run(back);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    for (const std::string& name : names) {
        const std::string re = name.substr(0, name.size() - 4) + ".re";
        EXPECT_EQ(ReadFile(dir_ / ("back/" + re)), ReadFile(dir_ / re)) << name;
    }
    // The long note and the long rest are entries of one pitch in a row.
    const Tune long_ = ReadRe(dir_ / "long.re");
    EXPECT_EQ(long_.notes.Size(), 7u);
    EXPECT_EQ(long_.notes.Entries()[0], (NoteEntry{126, 255}));
    EXPECT_EQ(long_.notes.Entries()[1], (NoteEntry{126, 255}));
    EXPECT_EQ(long_.notes.Entries()[3], (NoteEntry{64, 255}));
}

}  // namespace
}  // namespace tunewright

namespace tunewright {
namespace {

// --transpose moves an RTTL source's notes as it moves a MIDI file's, in every command that
// reads sources: the tune a little too low converts, renders and exports once moved, into what
// the same tune written an octave up gives; without it, it fails and says the move that fits.
TEST_F(MidiCli, TransposeMovesAnRttlSourceBeforeItsRangeIsChecked) {
    WriteFile(dir_ / "low.txt", "Low:d=4,o=4,b=100:e,p,8f,g5\n");
    WriteFile(dir_ / "up.txt", "Low:d=4,o=5,b=100:e,p,8f,g6\n");

    const ChildResult refused = Run({"convert", "low.txt"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "low.txt: the note e4 is too low: notes go from f4 up to d8 at byte 18; moving it "
              "up an octave fits: --transpose 12\n");

    ASSERT_EQ(Run({"convert", "--first-id", "7", "up.txt"}).exitCode, 0);
    const ChildResult moved = Run({"convert", "--first-id", "7", "--transpose", "12", "low.txt"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(moved.out, "low.txt -> Converted OK\n");
    EXPECT_EQ(ReadFile(dir_ / "low.re"), ReadFile(dir_ / "up.re"));

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"render", "--out", "low.wav"},
          std::vector<std::string>{"midi", "--out", "low.mid"}}) {
        std::vector<std::string> arguments = command;
        arguments.emplace_back("low.txt");
        EXPECT_EQ(Run(arguments).exitCode, 1) << command.front();
        arguments.insert(arguments.begin() + 1, {"--transpose", "12"});
        const ChildResult done = Run(arguments);
        EXPECT_EQ(done.exitCode, 0) << command.front() << ": " << done.err;
    }
}

// A collection given to convert fails as today, and says what it is after the place.
TEST_F(MidiCli, ConvertSaysACollectionIsOne) {
    WriteFile(dir_ / "collection.txt",
              "A:d=4,o=5,b=100:c,d\nBee:d=4,o=5,b=100:e\r\n\nC:d=8,o=5,b=100:f\n");
    const ChildResult result = Run({"convert", "collection.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "collection.txt -> Convertion FAILED\n");
    EXPECT_EQ(result.err,
              "collection.txt: ',' stands where the note's name should follow its duration at "
              "byte 27 (line 2, column 8); it holds 3 tunes, one a line: `tunewright-cli split` "
              "makes one file of each\n");
}

}  // namespace
}  // namespace tunewright
