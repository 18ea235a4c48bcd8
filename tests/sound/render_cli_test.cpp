// tunewright-cli render run as a shell runs it: log lines, exit codes, files and the pipe.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sndfile.hh>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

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

// Everything written into the FIFO at `path`, read on a thread of its own. A second name for the
// FIFO lets Finish end a read that still waits for a writer, even where the FIFO lost its name.
class FifoReader {
public:
    explicit FifoReader(const std::string& path) : spare_(path + ".spare") {
        EXPECT_EQ(::link(path.c_str(), spare_.c_str()), 0);
        thread_ = std::thread([this, path] {
            const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            char block[65536];
            for (ssize_t count; handle >= 0 && (count = ::read(handle, block, sizeof block)) > 0;) {
                heard_.append(block, static_cast<std::size_t>(count));
            }
            ::close(handle);
            done_ = true;
        });
    }

    std::string Finish() {
        while (!done_) {
            const int handle = ::open(spare_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (handle >= 0) {
                ::close(handle);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        thread_.join();
        ::unlink(spare_.c_str());
        return heard_;
    }

private:
    std::string spare_;
    std::string heard_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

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
    const std::string usage = "tunewright-cli: ";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"render", "a.txt", "b.txt", "--out", "x.wav"}, "--out takes exactly one file to render"},
        {{"render", "a.txt", "--out", "-", "--format", "flac"}, "--out - writes WAV only"},
        {{"render", "a.txt", "--rate", "7999"}, "--rate must be between 8000 and 96000"},
        {{"render", "a.txt", "--rate", "96001"}, "--rate must be between 8000 and 96000"},
        {{"render", "a.txt", "--rate", "abc"}, "--rate must be a whole number, not 'abc'"},
        {{"render", "a.txt", "--rate", "8000.5"}, "--rate must be a whole number, not '8000.5'"},
        {{"render", "a.txt", "--rate"}, "--rate needs a value"},
        {{"render", "a.txt", "--wave", "triangle"},
         "--wave must be square or sine, not 'triangle'"},
        {{"render", "a.txt", "--format", "mp3"}, "--format must be wav, flac or ogg, not 'mp3'"},
        // --format against the extension of --out: the file would not be what its name says.
        {{"render", "a.txt", "--format", "flac", "--out", "x.wav"},
         "--format flac does not match --out x.wav: .wav is the extension of WAV audio, .flac of "
         "FLAC audio"},
        {{"render", "a.txt", "--format", "WAV", "--out", "x.mid"},
         "--format WAV does not match --out x.mid: .mid is the extension of MIDI, .wav of WAV "
         "audio"},
        {{"render", "a.txt", "--format", "wav", "--format", "ogg"},
         "--format can be given only once"},
        {{"render"}, "render needs a file"},
    };
    std::vector<std::vector<std::string>> runs;
    for (const auto& c : cases) {
        runs.push_back(c.arguments);
    }
    const std::vector<ChildResult> results = testing::RunCliEach(dir_.Path(), runs);
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].err);
        EXPECT_EQ(results[i].exitCode, 2);
        EXPECT_EQ(results[i].out, "");
        EXPECT_EQ(results[i].err, usage + cases[i].err + "\nTry 'tunewright-cli --help'.\n");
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

// Without --format, --out must name an audio file by its extension; with it, an existing file
// that is not audio is still never replaced. An empty file, or audio, is.
TEST_F(RenderCli, AnOutThatIsNotAudioIsNeverReplaced) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    WriteFile(dir_ / "keep.re", "an RE file, not to be lost");
    for (const char* out : {"keep.re", "song.mp3", "song"}) {
        SCOPED_TRACE(out);
        const ChildResult result = Run({"render", "a.txt", "--out", out});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(std::string("tunewright-cli: --out ") + out +
                                       " has no audio file extension (.wav, .flac or .ogg)",
                                   0),
                  0u)
            << result.err;
    }
    // Named as an RE file, it is refused by its name before it is looked at.
    ChildResult result = Run({"render", "a.txt", "--format", "wav", "--out", "keep.re"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("tunewright-cli: --format wav does not match --out keep.re"))
        << result.err;
    WriteFile(dir_ / "keep.dat", "words, not to be lost");
    result = Run({"render", "a.txt", "--format", "wav", "--out", "keep.dat"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "tunewright-cli: cannot replace keep.dat: it is not an audio file (it starts with "
              "none of RIFF/WAVE, fLaC and OggS)\n");
    EXPECT_EQ(ReadFile(dir_ / "keep.re"), testing::ToBytes("an RE file, not to be lost"));
    EXPECT_EQ(ReadFile(dir_ / "keep.dat"), testing::ToBytes("words, not to be lost"));
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.txt", "keep.dat", "keep.re"}));

    WriteFile(dir_ / "empty.wav", "");
    ASSERT_EQ(Run({"render", "a.txt", "--out", "empty.wav"}).exitCode, 0);
    ASSERT_EQ(Run({"render", "a.txt", "--out", "x.flac"}).exitCode, 0);
    std::filesystem::copy_file(dir_ / "x.flac", dir_ / "x.snd");
    // Audio of another kind is audio all the same: WAV over FLAC, in a file whose name says
    // neither.
    result = Run({"render", "a.txt", "--format", "wav", "--out", "x.snd"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(SndfileHandle(dir_ / "x.snd").format() & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(SndfileHandle(dir_ / "empty.wav").frames(), kGoodTuneSamples);
}

// An existing FIFO named by --out is written straight ahead, as a shell's redirection writes
// it, with no extension asked for, and stays a FIFO; a folder or a socket is refused with what
// it is, and a stream takes WAV only.
TEST_F(RenderCli, AnOutThatIsAFifoIsWrittenAndOtherKindsAreRefused) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    ASSERT_EQ(Run({"render", "a.txt", "--out", "file.wav"}).exitCode, 0);
    const std::string fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    const ChildResult result = Run({"render", "a.txt", "--out", "pipe"});
    const std::string heard = reader.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a.txt -> Rendered OK\n");
    const testing::Bytes file = ReadFile(dir_ / "file.wav");
    EXPECT_EQ(heard.size(), file.size());
    EXPECT_TRUE(heard == std::string(file.begin(), file.end()));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    std::filesystem::create_directory(dir_ / "folder.wav");
    const std::string socketPath = dir_ / "socket.wav";
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        const char* out;
        std::string reason;
    } refused[] = {
        {"folder.wav", "Is a directory"},
        {"socket.wav", "Not a regular file but a socket"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.out);
        const ChildResult refusal = Run({"render", "a.txt", "--out", c.out});
        EXPECT_EQ(refusal.exitCode, 3);
        EXPECT_EQ(refusal.out, "");
        EXPECT_EQ(refusal.err,
                  std::string("tunewright-cli: cannot write ") + c.out + ": " + c.reason + "\n");
    }
    ::close(server);
    const ChildResult flac = Run({"render", "a.txt", "--format", "flac", "--out", "pipe"});
    EXPECT_EQ(flac.exitCode, 2);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "folder.wav"));
}

// An audio file is no more readable than its source.
TEST_F(RenderCli, AnAudioFileTakesItsSourcesPermissions) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    ::chmod((dir_ / "a.txt").c_str(), 0600);
    const mode_t umask = ::umask(022);
    const ChildResult result = Run({"render", "a.txt"});
    ::umask(umask);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    struct stat status {};
    ASSERT_EQ(::stat((dir_ / "a.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// --out naming a link to a regular file replaces that file, in its own folder: the link stays.
TEST_F(RenderCli, AnOutLinkReplacesTheFileItLeadsTo) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    std::filesystem::create_directory(dir_ / "music");
    WriteFile(dir_ / "music/old.wav", "");
    std::filesystem::create_symlink("music/old.wav", dir_ / "link.wav");
    const ChildResult result = Run({"render", "a.txt", "--out", "link.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.wav"));
    EXPECT_EQ(SndfileHandle(dir_ / "music/old.wav").frames(), kGoodTuneSamples);
    EXPECT_EQ(testing::TempDir::NamesIn(dir_ / "music"), std::vector<std::string>{"old.wav"});
}

}  // namespace
}  // namespace tunewright
