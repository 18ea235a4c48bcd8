// The formats table: the probe that tells every file's format, and the rows' names.
#include "formats/formats.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "files/memory_file.h"
#include "re/re_writer.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ToBytes;

// The span views memory owned by `image`, which dies on return, so the bytes are copied into the
// result.
Bytes ReBytes() {
    Tune tune;
    tune.name = "Song";
    tune.notes.Append({135, 26});
    MemoryFile image;
    WriteReFile(image, tune, 7);
    const std::span<const std::uint8_t> bytes = image.Bytes();
    return {bytes.begin(), bytes.end()};
}

// Content first, whatever the name; then the extension, in any case; then RTTL.
TEST(Formats, TheProbeTakesContentThenExtensionThenRttl) {
    const Bytes re = ReBytes();
    // The length is spelled out because the literal holds zero bytes: a view made from the bare
    // pointer would end after `MThd`.
    const Bytes midi = ToBytes(std::string_view("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
    // A tune named `MThd`: the four letters alone must not pass for MIDI, so as song.txt it is
    // still RTTL.
    const Bytes rttl = ToBytes("MThd:d=4,o=5,b=120:c,e");
    const Bytes imelody = ToBytes("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n");
    Bytes damagedRe = re;
    damagedRe[4] ^= 1;  // the length field no longer says the size
    struct Case {
        Bytes bytes;
        std::string path;
        const FormatRow* expected;
    };
    // The damaged RE image fails the content check, so song.RE is RE by its extension alone and
    // song.bin falls through to RTTL. In folder.re/song the dot belongs to the folder and gives no
    // extension.
    const std::vector<Case> cases = {
        {re, "song.bin", &ReFormat()},
        {re, "song.txt", &ReFormat()},
        {midi, "song.txt", &MidiFormat()},
        {midi, "song.re", &MidiFormat()},
        {rttl, "song.txt", &RttlFormat()},
        {rttl, "song.mid", &MidiFormat()},
        {rttl, "song.MIDI", &MidiFormat()},
        {rttl, "song.wav", &RttlFormat()},
        {rttl, "folder.re/song", &RttlFormat()},
        {damagedRe, "song.RE", &ReFormat()},
        {damagedRe, "song.bin", &RttlFormat()},
        {imelody, "song.rtttl", FormatNamed("imy")},
        {rttl, "song.IMY", FormatNamed("imy")},
        {rttl, "song.ott", FormatNamed("ott")},
        {{}, "empty.re", &ReFormat()},
        {{}, "empty", &RttlFormat()},
    };
    for (const Case& file : cases) {
        // Without the minimum, the span would run past the end of a file shorter than kProbeBytes,
        // such as the two empty ones.
        const std::span<const std::uint8_t> head(file.bytes.data(),
                                                 std::min(file.bytes.size(), kProbeBytes));
        EXPECT_EQ(&ProbeFormat(head, file.bytes.size(), file.path), file.expected)
            << file.path << " of " << file.bytes.size() << " bytes";
    }
    // The RE probe judges the size too: the same head in a file of another size is not RE.
    EXPECT_EQ(&ProbeFormat(std::span(re).first(kProbeBytes), re.size() + 4, "x"), &RttlFormat());
}

TEST(Formats, EveryWriterIsNamedOnceAndReIsNoWriter) {
    std::vector<std::string> names;
    for (const FormatRow& row : Formats()) {
        // Comparing addresses also proves the names unique: of two rows sharing a name, the lookup
        // could return only one, and the other's check would fail.
        EXPECT_EQ(FormatNamed(row.name), &row);
        ASSERT_FALSE(row.extensions.empty()) << row.name;
        EXPECT_EQ(row.extensions.front(), row.name) << "the extension written comes first";
        EXPECT_EQ(row.Reads(), row.largestFile > 0) << row.name;
        names.emplace_back(row.name);
    }
    EXPECT_EQ(FormatNamed("MID"), &MidiFormat());
    EXPECT_FALSE(ReFormat().Writes());
    // The wav row exists exactly where audio can be written, but `FLAC` must count as an audio
    // name either way.
    EXPECT_EQ(FormatNamed("wav") != nullptr, WritesAudio());
    EXPECT_TRUE(IsAudioName("FLAC"));
    EXPECT_FALSE(IsAudioName("mid"));
}

TEST(Formats, OnlyFilesTunewrightCanTellItWroteAreReplaced) {
    const Bytes ours = [] {
        // A MIDI file of ours: what the MIDI writer row makes.
        Tune tune;
        tune.name = "Ours";
        tune.notes.Append({135, 26});
        return MidiFormat().write(tune, false).bytes;
    }();
    const Bytes foreign = ToBytes(std::string_view("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
    // A false result lets the file be replaced; otherwise the result is the reason for refusing.
    // An empty file may be replaced, as the next check shows.
    EXPECT_FALSE(RefusalToReplace(MidiFormat(), ours));
    EXPECT_FALSE(RefusalToReplace(MidiFormat(), {}));
    EXPECT_EQ(RefusalToReplace(MidiFormat(), foreign),
              "it is a MIDI file that Tunewright did not write");
    EXPECT_EQ(RefusalToReplace(MidiFormat(), ToBytes("text")), "it is not a MIDI file");
    EXPECT_FALSE(RefusalToReplace(RttlFormat(), {}));
    EXPECT_TRUE(RefusalToReplace(RttlFormat(), ToBytes("Song:d=4,o=5,b=120:c")));
    // The wav row takes an Ogg start too, but `RIFF` alone is not enough: bytes 8 to 11 must tell
    // `WAVE` from `AVI `.
    if (const FormatRow* wav = FormatNamed("wav")) {
        EXPECT_FALSE(RefusalToReplace(*wav, ToBytes("RIFF....WAVE")));
        EXPECT_FALSE(RefusalToReplace(*wav, ToBytes("OggS")));
        EXPECT_TRUE(RefusalToReplace(*wav, ToBytes("RIFF....AVI ")));
    }
}

}  // namespace
}  // namespace tunewright
