// The formats table through tunewright-cli: every command reads a file as what its content says,
// whatever its name, and export writes every writer row beside its source, to --out and to
// standard output, and refuses what it must.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "formats/formats.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ChildResult;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

class FormatsCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(TUNEWRIGHT_EXAMPLES "/entertainer.txt", dir_ / "song.txt");
        const ChildResult converted = Run({"convert", "--first-id", "100", "song.txt"});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
    }

    ChildResult Run(const std::vector<std::string>& arguments) {
        return testing::RunCli(dir_, arguments);
    }

    // The writer rows of this build: "wav", "flac", "ogg" where audio is built, "mid", "rtttl".
    static std::vector<const FormatRow*> Writers() {
        std::vector<const FormatRow*> rows;
        for (const FormatRow& row : Formats()) {
            if (row.Writes()) {
                rows.push_back(&row);
            }
        }
        return rows;
    }

    TempDir dir_;
};

// A file misnamed and the same file under its own name give the same outcome in every command:
// an RE file named song.bin, a MIDI file named melody.txt. Outputs are compared byte for byte,
// the log lines and listings with the name put right.
TEST_F(FormatsCli, EveryCommandReadsAFileAsWhatItIsWhateverItsName) {
    std::filesystem::copy_file(dir_ / "song.re", dir_ / "song.bin");
    std::filesystem::copy_file(TUNEWRIGHT_TEST_DATA "/midi/tempo-change.mid", dir_ / "melody.txt");
    std::filesystem::copy_file(TUNEWRIGHT_TEST_DATA "/midi/tempo-change.mid", dir_ / "melody.mid");
    const std::string imelody = TUNEWRIGHT_TEST_DATA "/imelody/gammu/james-bond-0001.imy";
    std::filesystem::copy_file(imelody, dir_ / "bond.rtttl");
    std::filesystem::copy_file(imelody, dir_ / "bond.imy");
    std::filesystem::copy_file(TUNEWRIGHT_TEST_DATA "/ott/polizei.ott", dir_ / "ring.txt");
    std::filesystem::copy_file(TUNEWRIGHT_TEST_DATA "/ott/polizei.ott", dir_ / "ring.ott");
    struct Case {
        std::string misnamed;
        std::string named;
    };
    const std::vector<Case> cases = {{"song.bin", "song.re"},
                                     {"melody.txt", "melody.mid"},
                                     {"bond.rtttl", "bond.imy"},
                                     {"ring.txt", "ring.ott"}};
    // {arguments before the file, the output file or "" for standard output}
    struct Command {
        std::vector<std::string> arguments;
        std::string output;
    };
    std::vector<Command> commands = {
        {{"convert", "--first-id", "7", "--output-dir", "OUT"}, "OUT/STEM.re"},
        {{"show"}, ""},
        {{"show", "--json"}, ""},
        {{"show", "--rtttl"}, ""},
        {{"midi", "--out", "OUT.mid"}, "OUT.mid"},
        {{"export", "--to", "rtttl", "--out", "-"}, ""},
    };
    if (WritesAudio()) {
        commands.push_back({{"render", "--out", "OUT.wav"}, "OUT.wav"});
        commands.push_back({{"export", "--to", "flac", "--out", "OUT.flac"}, "OUT.flac"});
    }
    for (const Case& tune : cases) {
        for (const Command& command : commands) {
            std::string outputs[2];
            std::string listings[2];
            int exitCodes[2] = {};
            for (int named = 0; named < 2; ++named) {
                const std::string& path = named != 0 ? tune.named : tune.misnamed;
                const std::string tag = named != 0 ? "n" : "m";
                std::vector<std::string> arguments;
                std::string output = command.output;
                for (std::string argument : command.arguments) {
                    if (argument.starts_with("OUT")) {
                        argument.replace(0, 3, tag);
                        output.replace(0, 3, tag);
                    }
                    arguments.push_back(argument);
                }
                arguments.push_back(path);
                const ChildResult result = Run(arguments);
                const std::string where = path + " by " + arguments.front();
                EXPECT_LT(result.exitCode, 2) << where << ": " << result.err;
                exitCodes[named] = result.exitCode;
                std::string listing = result.out;
                for (std::size_t at; (at = listing.find(path)) != std::string::npos;) {
                    listing.replace(at, path.size(), "FILE");
                }
                listings[named] = listing;
                if (!output.empty()) {
                    const std::string stem = path.substr(0, path.find('.'));
                    if (const std::size_t at = output.find("STEM"); at != std::string::npos) {
                        output.replace(at, 4, stem);
                    }
                    ASSERT_TRUE(std::filesystem::exists(dir_ / output)) << where;
                    outputs[named] = Text(ReadFile(dir_ / output));
                }
            }
            EXPECT_EQ(listings[0], listings[1])
                << tune.misnamed << " by " << command.arguments.front();
            EXPECT_EQ(outputs[0], outputs[1])
                << tune.misnamed << " by " << command.arguments.front();
            EXPECT_EQ(exitCodes[0], exitCodes[1])
                << tune.misnamed << " by " << command.arguments.front();
            EXPECT_FALSE(listings[0].empty() && outputs[0].empty());
        }
    }
    // An RE file converts into itself with its own identifier; shown, it is an RE file.
    const ChildResult again =
        Run({"convert", "--first-id", "100", "--output-dir", "re", "song.bin"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ReadFile(dir_ / "re/song.re"), ReadFile(dir_ / "song.re"));
    EXPECT_EQ(Run({"show", "song.bin"}).out,
              "song.bin: id 100, \"Entertainer\" (code ENTE), 36 notes, 3 pauses, 13.1 s\n");
}

// show reads every format: an RTTL source shows the tune it converts into, or why it fails.
TEST_F(FormatsCli, ShowReadsAnRttlSource) {
    WriteFile(dir_ / "bad.txt", "Bad:d=4,o=5,b=120\n");
    const ChildResult result = Run({"show", "song.txt", "bad.txt", "--json"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.starts_with(
        "{\"file\":\"song.txt\",\"format\":\"rtttl\",\"name\":\"Entertainer\",\"code\":\"ENTE\","
        "\"notes\":39,\"pauses\":3,\"duration_ms\":13080,\"entries\":[[128,26],"))
        << result.out;
    EXPECT_EQ(result.err,
              "bad.txt: the file ends right after the header, with a line break (LF); the notes "
              "are missing at byte 18\n");
    EXPECT_EQ(Run({"show", "song.txt"}).out,
              "song.txt: RTTL, \"Entertainer\" (code ENTE), 36 notes, 3 pauses, 13.1 s\n");
}

// Each writer row beside its source under its own extension, to --out and to standard output:
// the same bytes each way (Ogg Vorbis streams are numbered at random: compared by their start),
// and where the row gives the tune back exactly, converting the file gives the RE file again.
TEST_F(FormatsCli, ExportWritesEachRowBesideToOutAndToStandardOutput) {
    for (const FormatRow* row : Writers()) {
        const std::string to(row->name);
        const std::string beside = "song" + row->Extension();
        const ChildResult written = Run({"export", "--to", to, "song.re"});
        EXPECT_EQ(written.exitCode, 0) << to << ": " << written.err;
        EXPECT_EQ(written.out, "song.re -> Exported OK\n") << to;
        const Bytes bytes = ReadFile(dir_ / beside);
        ASSERT_FALSE(bytes.empty()) << to;

        const std::string other = "other-" + to + ".bin";
        const ChildResult named = Run({"export", "--to", to, "--out", other, "song.re"});
        EXPECT_EQ(named.exitCode, 0) << to << ": " << named.err;
        const ChildResult streamed = Run({"export", "--to", to, "--out", "-", "song.re"});
        if (row->writerNeedsSeek) {
            EXPECT_EQ(streamed.exitCode, 2) << to;
            EXPECT_TRUE(streamed.out.empty());
        } else {
            EXPECT_EQ(streamed.exitCode, 0) << to << ": " << streamed.err;
            EXPECT_EQ(streamed.err, "song.re -> Exported OK\n") << to;
        }
        if (row->name == "ogg") {
            EXPECT_EQ(Text(ReadFile(dir_ / other)).substr(0, 4), "OggS");
            continue;
        }
        EXPECT_EQ(ReadFile(dir_ / other), bytes) << to;
        if (!row->writerNeedsSeek) {
            EXPECT_EQ(streamed.out, Text(bytes)) << to;
        }
        if (!row->audio) {
            const ChildResult back =
                Run({"convert", "--first-id", "100", "--output-dir", "back", beside});
            EXPECT_EQ(back.exitCode, 0) << to << ": " << back.err;
            EXPECT_EQ(ReadFile(dir_ / ("back/song.re")), ReadFile(dir_ / "song.re")) << to;
        }
    }
}

// What export refuses, and what it keeps: a file in the way that Tunewright cannot tell it
// wrote (exit 3, untouched), the source itself, and the mistakes of the command line (exit 2).
TEST_F(FormatsCli, ExportRefusesWhatItMust) {
    const std::string foreignMidi("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    struct Case {
        std::vector<std::string> arguments;
        std::string inTheWay;  // NAME=CONTENTS written first, and expected unchanged after
        int exitCode;
        std::string err;
    };
    std::vector<Case> cases = {
        {{"--to", "rtttl", "song.re"},
         "song.rtttl=x:d=4,o=5,b=120:c",
         3,
         "tunewright-cli: cannot replace song.rtttl: it exists, and an RTTL file carries no mark "
         "that tells whether Tunewright wrote it; name another file with --out\n"},
        {{"--to", "mid", "song.re"},
         "song.mid=" + foreignMidi,
         3,
         "tunewright-cli: cannot replace song.mid: it is a MIDI file that Tunewright did not "
         "write; name another file with --out\n"},
        {{"--to", "mid", "--out", "keep.dat", "song.re"},
         "keep.dat=words",
         3,
         "tunewright-cli: cannot replace keep.dat: it is not a MIDI file; name another file\n"},
        {{"--to", "mid", "song.mid"},
         "song.mid=" + foreignMidi,
         3,
         "tunewright-cli: cannot replace song.mid: it is the source being written as MIDI; name "
         "another file with --out\n"},
        // An extension that names another format of the table would lie about the file.
        {{"--to", "imy", "--out", "x.mid", "song.re"},
         "",
         2,
         "tunewright-cli: --to imy does not match --out x.mid: .mid is the extension of MIDI, "
         ".imy of iMelody\n"},
        {{"--to", "rtttl", "--out", "x.IMY", "song.re"},
         "",
         2,
         "tunewright-cli: --to rtttl does not match --out x.IMY: .IMY is the extension of "
         "iMelody, .rtttl of RTTL\n"},
        {{"--to", "rtttl", "--out", "song.txt", "song.txt"},
         "",
         1,
         "song.txt: the RTTL file would replace its own source\n"},
        {{"--to", "re", "song.txt"},
         "",
         2,
         "tunewright-cli: there is no --to re: convert makes RE files, since it numbers them\n"},
        {{"--to", "mp4", "song.txt"},
         "",
         2,
         "tunewright-cli: --to mp4 is not a format that export writes; use one of "},
        {{"song.txt"}, "", 2, "tunewright-cli: export needs --to FORMAT, one of "},
        {{"--to", "mid"}, "", 2, "tunewright-cli: export needs a file\n"},
        {{"--to", "mid", "--rate", "8000", "song.txt"},
         "",
         2,
         "tunewright-cli: --rate goes with an audio --to only (wav, flac or ogg)\n"},
        {{"--to", "mid", "--out", "x.mid", "song.txt", "song.re"},
         "",
         2,
         "tunewright-cli: --out takes exactly one file to export\n"},
    };
    if (WritesAudio()) {
        cases.push_back({{"--to", "wav", "song.re"},
                         "song.wav=words",
                         3,
                         "tunewright-cli: cannot replace song.wav: it is not an audio file (it "
                         "starts with none of RIFF/WAVE, fLaC and OggS)\n"});
        cases.push_back({{"--to", "flac", "--out", "x.wav", "song.re"},
                         "",
                         2,
                         "tunewright-cli: --to flac does not match --out x.wav: .wav is the "
                         "extension of WAV audio, .flac of FLAC audio\n"});
        cases.push_back({{"--to", "ogg", "--out", "-", "song.re"},
                         "",
                         2,
                         "tunewright-cli: --out - cannot take Ogg Vorbis audio, which is written "
                         "going back into the file; name a file\n"});
    } else {
        cases.push_back({{"--to", "wav", "song.re"},
                         "",
                         3,
                         "tunewright-cli: this build does not write audio (wav)\n"});
    }
    for (const Case& refused : cases) {
        std::string name;
        std::string contents;
        if (!refused.inTheWay.empty()) {
            name = refused.inTheWay.substr(0, refused.inTheWay.find('='));
            contents = refused.inTheWay.substr(name.size() + 1);
            WriteFile(dir_ / name, contents);
        }
        const std::vector<std::string> before = dir_.Names();
        std::vector<std::string> arguments = {"export"};
        arguments.insert(arguments.end(), refused.arguments.begin(), refused.arguments.end());
        const ChildResult result = Run(arguments);
        const std::string what = refused.arguments.front() + " " + refused.arguments.back();
        EXPECT_EQ(result.exitCode, refused.exitCode) << what << ": " << result.err;
        EXPECT_TRUE(result.err.starts_with(refused.err)) << what << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << what;
        EXPECT_EQ(dir_.Names(), before) << what;
        if (!name.empty()) {
            EXPECT_EQ(Text(ReadFile(dir_ / name)), contents) << what;
            std::filesystem::remove(dir_ / name);
        }
    }
    // --out names a file to replace, whatever it holds.
    WriteFile(dir_ / "mine.rtttl", "words");
    const ChildResult replaced = Run({"export", "--to", "rtttl", "--out", "mine.rtttl", "song.re"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_TRUE(Text(ReadFile(dir_ / "mine.rtttl")).starts_with("Entertainer:"));
}

// The iMelody and OTT files that Gammu made from corpus tunes convert into the same RE files as
// the RTTL texts they came from.
TEST_F(FormatsCli, GammusFilesConvertAsTheRttlTheyCameFrom) {
    std::vector<std::string> made = {"convert", "--output-dir", "made"};
    std::vector<std::string> texts = {"convert", "--output-dir", "texts"};
    for (const char* folder :
         {TUNEWRIGHT_TEST_DATA "/imelody/gammu", TUNEWRIGHT_TEST_DATA "/ott"}) {
        for (const std::filesystem::path& file : testing::InputsIn(folder)) {
            if (file.extension() != ".txt") {
                made.push_back(file.string());
                texts.push_back(std::filesystem::path(file).replace_extension(".txt").string());
            }
        }
    }
    ASSERT_GE(made.size(), 3u + 20u);
    const ChildResult fromMade = Run(made);
    const ChildResult fromTexts = Run(texts);
    EXPECT_EQ(fromMade.exitCode, 0) << fromMade.err;
    EXPECT_EQ(fromTexts.exitCode, 0) << fromTexts.err;
    for (const std::string& name : TempDir::NamesIn(dir_ / "texts")) {
        EXPECT_EQ(ReadFile(dir_ / ("made/" + name)), ReadFile(dir_ / ("texts/" + name))) << name;
    }
    EXPECT_EQ(TempDir::NamesIn(dir_ / "made"), TempDir::NamesIn(dir_ / "texts"));
}

// An export that cannot carry the tune exactly writes the closest, says what differs on
// standard error and exits with 1. As RTTL, the closest with standard durations at a standard
// tempo, which every player reads.
TEST_F(FormatsCli, AnInexactExportWarnsAndExitsWithOne) {
    std::filesystem::copy_file(TUNEWRIGHT_TEST_DATA "/midi/tempo-change.mid", dir_ / "t.mid");
    const ChildResult result = Run({"export", "--to", "rtttl", "t.mid"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "t.mid -> Exported OK\n");
    EXPECT_EQ(result.err,
              "t.mid: the tune is track 2 alone (one note at a time, the highest part, mostly in "
              "steps)\n"
              "t.mid: no single tempo and default duration give every entry; the tune written is "
              "the closest, and 8 entries differ\n");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "t.rtttl"));
}

}  // namespace
}  // namespace tunewright
