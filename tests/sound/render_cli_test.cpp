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

TEST_F(RenderCli, UsageErrorsWriteNothing) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    WriteFile(dir_ / "b.txt", kGoodTune);
    const std::string usage = "tunewright-cli: ";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"render", "a.txt", "b.txt", "--out", "x.wav"}, "--out takes exactly one file to render"},
        {{"render", "a.txt", "--out", "-", "--format", "flac"}, "--out - writes WAV only"},
        {{"render", "a.txt", "--rate", "7999"}, "--rate: Value 7999 not in range 8000 to 96000"},
        {{"render", "a.txt", "--rate", "96001"}, "--rate: Value 96001 not in range 8000 to 96000"},
        {{"render", "a.txt", "--rate", "abc"}, "--rate: 'abc' is not a whole number"},
        {{"render", "a.txt", "--rate", "8000.5"}, "--rate: '8000.5' is not a whole number"},
        {{"render", "a.txt", "--rate"}, "--rate needs a value"},
        {{"render", "a.txt", "--wave", "triangle"}, "--wave: triangle not in {square,sine}"},
        {{"render", "a.txt", "--format", "mp3"}, "--format: mp3 not in {wav,flac,ogg}"},
        {{"render", "a.txt", "--format", "wav", "--format", "ogg"},
         "--format can be given only once"},
        {{"render"}, "render needs a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const ChildResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, usage + c.err + "\nTry 'tunewright-cli --help'.\n");
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// The format's name is taken in any case, as the extension of --out is.
TEST_F(RenderCli, TheFormatIsNamedInAnyCase) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    ASSERT_EQ(Run({"render", "a.txt", "--format", "FLAC"}).exitCode, 0);
    SndfileHandle audio(dir_ / "a.flac");
    EXPECT_EQ(audio.format() & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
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
