// Audio files written through libsndfile and read back with it; the tune files they come from.
#include "sound/audio_export.h"
#include "batch/export_file.h"
#include "rttl/rttl_reader.h"

#include <gtest/gtest.h>
#include <sndfile.hh>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "batch/tune_file.h"
#include "common/errors.h"
#include "files/byte_source.h"
#include "files/memory_file.h"
#include "re/re_writer.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// c, d, e, f at tempo 120: four entries of 62 units, 1.984 s.
constexpr std::string_view kTune = "Test:d=4,o=5,b=120:c,d,e,f\n";

// A tune file rendered into the audio file at `audioPath` through the export path.
bool RenderTuneFile(const std::string& sourcePath, const std::string& audioPath, AudioFormat format,
                    RenderOptions options, ReadFailure& failure) {
    ExportOptions export_;
    // The export takes its format as an entry looked up by name, so the enum value goes through
    // its name first. This puts the tests on the lookup that RequireReplaceableByExport is also
    // given below.
    export_.to = FormatNamed(AudioFormatName(format));
    export_.render = options;
    ExportReport report;
    return ExportTuneFile(sourcePath, audioPath, false, export_, failure, nullptr, report);
}
// A quarter at tempo 120 lasts 500 ms, or 62.5 units of 8 ms, and is held as 62. The 248 units
// make 1.984 s, which at 44,100 Hz is 87,494.4 samples, rounded to 87,494.
constexpr std::uint64_t kTuneUnits = 4 * 62;

// The samples a file should hold, made in memory by a single Render call on a fresh renderer. The
// count is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value; without it, a short render would pass on trailing zeros as sound.
std::vector<std::int16_t> Rendered(const Tune& tune, RenderOptions options) {
    ToneRenderer renderer(tune.notes.Entries(), options);
    std::vector<std::int16_t> samples(renderer.TotalSamples());
    EXPECT_EQ(renderer.Render(samples), samples.size());
    return samples;
}

struct ReadBack {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

// Reads the whole file as 16-bit samples and throws when libsndfile cannot open it, which gtest
// reports as a failure of the calling test. The buffer has one sample per frame, so it holds the
// whole sound only for mono; callers check `channels`.
ReadBack ReadAudio(const std::string& path) {
    SndfileHandle file(path);
    if (file.error() != 0) {
        throw std::runtime_error(path + ": " + file.strError());
    }
    ReadBack back{file.samplerate(), file.channels(), {}};
    // The first resize makes room for the frames the header announces. The second cuts the buffer
    // to what was really read, so a file shorter than its header shows up as a wrong size and not
    // as silence.
    back.samples.resize(static_cast<std::size_t>(file.frames()));
    back.samples.resize(static_cast<std::size_t>(
        file.read(back.samples.data(), static_cast<sf_count_t>(back.samples.size()))));
    return back;
}

class AudioExport : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the folder and the tune start afresh. A failed
    // ASSERT here keeps the test body from running on an empty tune.
    void SetUp() override {
        WriteFile(dir_ / "song.txt", kTune);
        ReadFailure failure;
        ASSERT_TRUE(ReadTuneFile(dir_ / "song.txt", tune_, failure)) << Describe(failure);
    }

    TempDir dir_;
    Tune tune_;
};

// Both rows of a format write to the same path, so the second also replaces the audio the first
// left there. The length is checked against SamplesForUnits and not only against the renderer:
// 1.984 s at 8000 Hz must give 15,872 samples.
TEST_F(AudioExport, EachFormatReadsBackWithItsRateLengthAndSamples) {
    const struct {
        AudioFormat format;
        int rate;
        Wave wave;
        bool lossless;
    } cases[] = {
        {AudioFormat::kWav, 44100, Wave::kSquare, true},
        {AudioFormat::kWav, 8000, Wave::kSine, true},
        {AudioFormat::kFlac, 48000, Wave::kSquare, true},
        {AudioFormat::kFlac, 96000, Wave::kSine, true},
        {AudioFormat::kOgg, 44100, Wave::kSquare, false},
        {AudioFormat::kOgg, 22050, Wave::kSine, false},
    };
    for (const auto& row : cases) {
        const std::string path = AudioPathFor(dir_ / "song.txt", row.format);
        SCOPED_TRACE(path + " at " + std::to_string(row.rate));
        ReadFailure failure;
        ASSERT_TRUE(
            RenderTuneFile(dir_ / "song.txt", path, row.format, {row.wave, row.rate}, failure));

        const ReadBack back = ReadAudio(path);
        const std::vector<std::int16_t> expected = Rendered(tune_, {row.wave, row.rate});
        EXPECT_EQ(back.rate, row.rate);
        EXPECT_EQ(back.channels, 1);
        EXPECT_EQ(back.samples.size(), SamplesForUnits(kTuneUnits, row.rate));
        // Vorbis does not keep exact sample values, so for Ogg only the rate, channel count and
        // length are compared.
        if (row.lossless) {
            EXPECT_EQ(back.samples, expected);
        }
    }
    // Only the audio files and their source: no temporary file is left.
    EXPECT_EQ(dir_.Names(),
              (std::vector<std::string>{"song.flac", "song.ogg", "song.txt", "song.wav"}));
}

// The sink can only take more bytes, while a WAV header states its sizes ahead of the samples.
// Being equal to the exported file byte for byte therefore means the sizes were right when the
// header was sent.
TEST_F(AudioExport, StreamedWavIsTheSameFileWrittenWithoutGoingBack) {
    ReadFailure failure;
    ASSERT_TRUE(
        RenderTuneFile(dir_ / "song.txt", dir_ / "song.wav", AudioFormat::kWav, {}, failure));
    Bytes streamed;
    std::uint64_t calls = 0;
    ToneRenderer renderer(tune_.notes.Entries(), {});
    StreamWav(
        renderer,
        [&](std::span<const std::uint8_t> bytes) {
            streamed.insert(streamed.end(), bytes.begin(), bytes.end());
            ++calls;
        },
        "standard output");
    EXPECT_EQ(streamed, ReadFile(dir_ / "song.wav"));
    EXPECT_GT(calls, 2u);  // sent as it was made, not in one piece at the end
}

TEST_F(AudioExport, AFailingSinkStopsTheStreamWithItsOwnError) {
    ToneRenderer renderer(tune_.notes.Entries(), {});
    std::size_t sent = 0;
    const auto sink = [&sent](std::span<const std::uint8_t> bytes) {
        // The check comes before the count, so `sent` holds only accepted bytes. At exactly 10,000
        // one more block is still taken, and the call after it throws.
        if (sent > 10000) {
            throw IoError("cannot write", "standard output", "Broken pipe");
        }
        sent += bytes.size();
    };
    EXPECT_THROW(StreamWav(renderer, sink, "standard output"), IoError);
    // At most 10,000 bytes were in before the last accepted block, so the bound holds only while
    // blocks stay small. A stream sent in one piece would never reach the throw at all.
    EXPECT_LT(sent, 20000u);
}

TEST_F(AudioExport, ASourceThatDoesNotFitWritesNothingAndKeepsAnOlderFile) {
    // The header is complete but no notes follow its last colon, which the RTTL reader refuses.
    WriteFile(dir_ / "bad.txt", "abc:d=4,o=5,b=100:");
    WriteFile(dir_ / "bad.wav", "older");
    ReadFailure failure;
    // The old contents are not audio either, yet the result expected is false with the reader's
    // reason, not an IoError about replacing the file.
    EXPECT_FALSE(
        RenderTuneFile(dir_ / "bad.txt", dir_ / "bad.wav", AudioFormat::kWav, {}, failure));
    // The reader's own reason, as converting the source gives it.
    const Bytes source = testing::ToBytes("abc:d=4,o=5,b=100:");
    MemorySource input(source);
    Tune tune;
    ReadFailure expected;
    // Must fail for the comparison to mean anything: `expected` is filled by a refused read.
    ASSERT_FALSE(ReadRttl(input, tune, expected));
    EXPECT_EQ(Describe(failure), Describe(expected));
    EXPECT_EQ(ReadFile(dir_ / "bad.wav"), testing::ToBytes("older"));
}

TEST_F(AudioExport, TheSourceIsNeverReplacedByItsOwnSound) {
    ReadFailure failure;
    EXPECT_FALSE(
        RenderTuneFile(dir_ / "song.txt", dir_ / "song.txt", AudioFormat::kWav, {}, failure));
    EXPECT_EQ(failure.reason, "the audio file would replace its own source");
    // Describe adds nothing to this reason, since the refusal concerns the paths and not a place
    // in the source.
    EXPECT_EQ(Describe(failure), "the audio file would replace its own source");
    // A link to the source that holds the audio file's name is replaced, never written through.
    std::filesystem::create_symlink(dir_ / "song.txt", dir_ / "link.wav");
    EXPECT_TRUE(
        RenderTuneFile(dir_ / "song.txt", dir_ / "link.wav", AudioFormat::kWav, {}, failure));
    // The name now holds a regular file of its own. The source's bytes, compared next, cover both
    // this export and the refused one above.
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "link.wav"));
    EXPECT_EQ(ReadFile(dir_ / "song.txt"), testing::ToBytes(kTune));
}

TEST_F(AudioExport, AFolderThatCannotTakeTheFileRaisesAndLeavesNothing) {
    ReadFailure failure;
    try {
        RenderTuneFile(dir_ / "song.txt", dir_ / "missing/song.wav", AudioFormat::kWav, {},
                       failure);
        FAIL() << "no error";
    } catch (const IoError& error) {
        // The error must name the path the caller asked for, not that of any temporary file used
        // on the way.
        EXPECT_EQ(error.Path(), dir_ / "missing/song.wav");
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"song.txt"}));
}

// What a save dialog asks before it closes is what writing would refuse: a MIDI file is replaced
// only when it is ours or empty, an audio file only by audio or when empty; asking touches
// nothing.
TEST_F(AudioExport, ReplaceRulesAreAskedWithoutWriting) {
    ReadFailure failure;
    ExportOptions toMidi;
    toMidi.to = &MidiFormat();
    ExportReport report;
    ASSERT_TRUE(
        ExportTuneFile(dir_ / "song.txt", dir_ / "ours.mid", false, toMidi, failure, nullptr, report))
        << failure.reason;
    ASSERT_TRUE(
        RenderTuneFile(dir_ / "song.txt", dir_ / "song.wav", AudioFormat::kWav, {}, failure))
        << failure.reason;
    // Type 0, 96 ticks a quarter, one note: no mark of ours.
    WriteFile(dir_ / "theirs.mid",
              Bytes{'M',  'T',  'h', 'd',  0,    0,    0, 6,    0,    0,  0, 1,
                    0,    96,   'M', 'T',  'r',  'k',  0, 0,    0,    12, 0, 0x90,
                    0x3C, 0x40, 96,  0x80, 0x3C, 0x40, 0, 0xFF, 0x2F, 0});
    WriteFile(dir_ / "empty.wav", "");
    // Taken after all the files are set up, so a file that asking creates or removes shows as a
    // difference at the end.
    const std::vector<std::string> before = dir_.Names();
    const std::string notAudio =
        "it is not an audio file (it starts with none of RIFF/WAVE, fLaC and OggS)";
    const auto askMidi = [](const std::string& path) {
        RequireReplaceableByExport(MidiFormat(), path);
    };
    const auto askAudio = [](const std::string& path) {
        RequireReplaceableByExport(*FormatNamed("wav"), path);
    };
    // An empty `refusal` means the replacement is allowed. Contents decide and not the extension:
    // empty.wav may become a MIDI file, while ours.mid is refused to audio although the export
    // wrote it. The new.* names do not exist, so nothing stands in their way.
    const struct {
        std::function<void(const std::string&)> ask;
        std::string name;
        std::optional<std::string> refusal;
    } cases[] = {
        {askMidi, "new.mid", std::nullopt},
        {askMidi, "ours.mid", std::nullopt},
        {askMidi, "empty.wav", std::nullopt},
        {askMidi, "theirs.mid",
         "it is a MIDI file that Tunewright did not write"},
        {askMidi, "song.txt", "it is not a MIDI file"},
        {askAudio, "new.wav", std::nullopt},
        {askAudio, "song.wav", std::nullopt},
        {askAudio, "empty.wav", std::nullopt},
        {askAudio, "ours.mid", notAudio},
    };
    for (const auto& c : cases) {
        const std::string path = dir_ / c.name;
        try {
            c.ask(path);
            EXPECT_FALSE(c.refusal) << c.name << " was not refused";
        } catch (const IoError& error) {
            // For a row that expects no refusal this compares a reason with nullopt, so an
            // unexpected IoError fails here under the row's name.
            EXPECT_EQ(std::optional<std::string>(error.Reason()), c.refusal) << c.name;
            EXPECT_EQ(error.what(), "cannot replace " + path + ": " + error.Reason());
        }
    }
    EXPECT_EQ(dir_.Names(), before);
}

TEST(AudioPaths, TheExtensionIsReplacedInTheFileNameOnly) {
    EXPECT_EQ(AudioPathFor("tunes/song.txt", AudioFormat::kWav), "tunes/song.wav");
    EXPECT_EQ(AudioPathFor("tunes/song.re", AudioFormat::kFlac), "tunes/song.flac");
    // The only dot belongs to the folder, so the extension is added and the folder's name stays
    // whole.
    EXPECT_EQ(AudioPathFor("my.tunes/song", AudioFormat::kOgg), "my.tunes/song.ogg");
    // A leading dot starts the name and is no extension, so nothing is cut off before .wav is
    // added.
    EXPECT_EQ(AudioPathFor(".tune", AudioFormat::kWav), ".tune.wav");
    EXPECT_EQ(AudioFormatOfPath("out/Take.FLAC"), AudioFormat::kFlac);
    EXPECT_EQ(AudioFormatOfPath("out.d/take"), std::nullopt);
    EXPECT_EQ(AudioFormatNamed("mp3"), std::nullopt);
}

// RE files give the renderer the entries the writer put there, the marks left out.
TEST(TuneFiles, AnReFileGivesBackTheEntriesOfItsTune) {
    TempDir dir;
    Tune written;
    written.name = "Six";
    for (const NoteEntry entry :
         {NoteEntry{126, 75}, NoteEntry{64, 1}, NoteEntry{128, 220}, NoteEntry{130, 75},
          NoteEntry{131, 200}, NoteEntry{64, 5}, NoteEntry{64, 9}}) {
        written.notes.Append(entry);
    }
    MemoryFile image;
    WriteReFile(image, written, 7);
    // The capital extension is deliberate input: the file must be read as RE all the same.
    WriteFile(dir / "six.RE", Bytes(image.Bytes().begin(), image.Bytes().end()));

    Tune read;
    ReadFailure failure;
    ASSERT_TRUE(ReadTuneFile(dir / "six.RE", read, failure)) << Describe(failure);
    EXPECT_EQ(read.name, "Six");
    // Seven entries are written and the first six are expected back. Only the closing {64, 9}
    // goes; the pause {64, 5} before it must stay, though it then ends the list.
    const auto entries = written.notes.Entries();
    // The writer leaves out a last pause, and what is heard is what the file holds: not the
    // pause that reading puts back for the writer's sake.
    EXPECT_TRUE(std::ranges::equal(read.notes.Entries(), entries.first(entries.size() - 1)));
}

// Damage in the contents is reported as a false result with a reason, unlike a file system fault,
// which throws IoError. The older t.wav must survive it.
TEST(TuneFiles, ADamagedReFileIsNotRendered) {
    TempDir dir;
    Tune written;
    written.notes.Append({126, 20});
    MemoryFile image;
    WriteReFile(image, written, 7);
    Bytes bytes(image.Bytes().begin(), image.Bytes().end());
    bytes.resize(bytes.size() - 4);  // the closing bytes cut short
    WriteFile(dir / "t.re", bytes);
    WriteFile(dir / "t.wav", "older");

    ReadFailure failure;
    EXPECT_FALSE(RenderTuneFile(dir / "t.re", dir / "t.wav", AudioFormat::kWav, {}, failure));
    // Only the presence of a reason is checked, so the reader's wording can change without
    // breaking this test.
    EXPECT_FALSE(failure.reason.empty());
    EXPECT_EQ(ReadFile(dir / "t.wav"), testing::ToBytes("older"));
}

}  // namespace
}  // namespace tunewright
