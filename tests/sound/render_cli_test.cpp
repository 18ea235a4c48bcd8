// tunewright-cli render run as a shell runs it: log lines, exit codes, files and the pipe.
#include <gtest/gtest.h>
#include <sndfile.hh>

#include <algorithm>
#include <filesystem>

#include "cli/run_cli.h"

namespace tunewright {
namespace {

using testing::ChildResult;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// c, d, e, f at tempo 120: 4 × 62 units of 8 ms, 87,494 samples at 44.1 kHz.
constexpr std::string_view kGoodTune = "Test:d=4,o=5,b=120:c,d,e,f\n";
constexpr sf_count_t kGoodTuneSamples = 87494;
constexpr std::string_view kBadTune = "abc:d=4,o=5,b=100:";

class RenderCli : public ::testing::Test {
protected:
    ChildResult Run(const std::vector<std::string>& arguments) {
        return testing::RunCli(dir_, arguments);
    }

    TempDir dir_;
};

TEST_F(RenderCli, EachFileBecomesAudioBesideItWithOneLogLine) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    WriteFile(dir_ / "b.txt", kBadTune);
    ASSERT_EQ(Run({"convert", "a.txt"}).exitCode, 0);
    std::filesystem::rename(dir_ / "a.re", dir_ / "c.re");

    const ChildResult result = Run({"render", "a.txt", "b.txt", "c.re", "--format", "flac"});

    EXPECT_EQ(result.out, "a.txt -> Rendered OK\nc.re -> Rendered OK\n");
    // One line for the source that does not fit: its path as given, then the reader's reason.
    EXPECT_TRUE(result.err.starts_with("b.txt: ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(dir_.Names(),
              (std::vector<std::string>{"a.flac", "a.txt", "b.txt", "c.flac", "c.re"}));
    for (const char* name : {"a.flac", "c.flac"}) {
        SndfileHandle audio(dir_ / name);
        EXPECT_EQ(audio.format() & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC) << name;
        EXPECT_EQ(audio.samplerate(), 44100) << name;
        EXPECT_EQ(audio.frames(), kGoodTuneSamples) << name;
    }
    // No RE file is written for an RTTL source.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.re"));
}

TEST_F(RenderCli, OutDashWritesWavToStandardOutputAndTheLogToStandardError) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    ASSERT_EQ(Run({"render", "a.txt", "--out", "sound.wav", "--rate", "22050"}).exitCode, 0);

    const ChildResult result = Run({"render", "a.txt", "--out", "-", "--rate", "22050"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "a.txt -> Rendered OK\n");
    const testing::Bytes file = ReadFile(dir_ / "sound.wav");
    EXPECT_EQ(result.out, std::string(file.begin(), file.end()));
    SndfileHandle audio(dir_ / "sound.wav");
    EXPECT_EQ(audio.samplerate(), 22050);
    EXPECT_EQ(audio.frames(), (kGoodTuneSamples * 22050 + 22050) / 44100);
}

TEST_F(RenderCli, TheOutPathsExtensionChoosesTheFormat) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    ASSERT_EQ(Run({"render", "a.txt", "--out", "x.ogg", "--wave", "sine"}).exitCode, 0);
    SndfileHandle audio(dir_ / "x.ogg");
    EXPECT_EQ(audio.format() & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
    EXPECT_EQ(audio.frames(), kGoodTuneSamples);
}

// A MIDI file plays as the tune it converts into, with the options that choose its part, and
// what reading changed goes to standard error after the line.
TEST_F(RenderCli, MidiFilesRenderAsTheTuneTheyConvertInto) {
    std::filesystem::copy_file(std::string(TUNEWRIGHT_TEST_DATA) + "/midi/low-tune.mid",
                               dir_ / "low.mid");
    const ChildResult result = Run({"render", "low.mid", "--seconds", "3"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "low.mid -> Rendered OK\n");
    EXPECT_EQ(result.err,
              "low.mid: the tune is moved up 2 octaves, so that all its 6 notes fit f4 to d8\n");
    ASSERT_EQ(Run({"convert", "low.mid", "--seconds", "3"}).exitCode, 0);
    ASSERT_EQ(Run({"render", "low.re", "--out", "converted.wav"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir_ / "low.wav"), ReadFile(dir_ / "converted.wav"));
    SndfileHandle audio(dir_ / "low.wav");
    EXPECT_EQ(audio.frames(), 3 * 44100);
}

TEST_F(RenderCli, UsageErrorsWriteNothing) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    WriteFile(dir_ / "b.txt", kGoodTune);
    const std::vector<std::vector<std::string>> cases = {
        {"render", "a.txt", "b.txt", "--out", "x.wav"},
        {"render", "a.txt", "--out", "-", "--format", "flac"},
        {"render", "a.txt", "--rate", "7999"},
        {"render", "a.txt", "--rate", "96001"},
        {"render", "a.txt", "--wave", "triangle"},
        {"render", "a.txt", "--format", "mp3"},
        {"render"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        const ChildResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(RenderCli, AFileSystemFaultStopsTheBatchWithStatusThree) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    const ChildResult result = Run({"render", "missing.txt", "a.txt"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("missing.txt"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.wav"));
}

}  // namespace
}  // namespace tunewright
