#include "batch/tune_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "batch/convert_file.h"
#include "batch/export_file.h"
#include "common/read_failure.h"
#include "re/frame_damages.h"
#include "re/stamp_re_bytes.h"
#include "re/stamp_re_id.h"
#include "support/re_files.h"
#include "support/test_files.h"
#include "support/worked_re_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::ToBytes;
using testing::WriteFile;

// What converting a source gives, on disk or in memory: the RE file's bytes, or the reason as
// the log shows it, and what reading a MIDI file changed.
struct Converted {
    Bytes reFile;
    std::string reason;
    std::vector<std::string> warnings;
};

Converted OnDisk(const std::string& name, const Bytes& source) {
    TempDir dir;
    WriteFile(dir / name, source);
    Converted converted;
    ReadFailure failure;
    MidiReading midi;
    if (ConvertRttlFile(dir / name, 100, failure, {}, &midi)) {
        converted.reFile = ReadFile(OutputPathFor(dir / name));
    } else {
        converted.reason = Describe(failure);
    }
    converted.warnings = midi.warnings;
    return converted;
}

Converted InMemory(const std::string& name, const Bytes& source) {
    Converted converted;
    ReadFailure failure;
    MidiReading midi;
    if (!ConvertSourceBytes(source, name, 100, converted.reFile, failure, &midi)) {
        converted.reason = Describe(failure);
    }
    converted.warnings = midi.warnings;
    return converted;
}

// The page converts in memory what the CLI converts on disk: every kind of source, read or
// refused, gives the same RE file or the same reason, and the same warnings.
TEST(ConvertSourceBytes, GivesWhatConvertingTheFileGives) {
    struct Source {
        std::string name;
        Bytes bytes;
    };
    std::vector<Source> sources = {
        {"entertainer.txt", ToBytes(testing::kTestFile.rttl)},
        {"no-header.txt", ToBytes("Friends:c,d,e\n")},
        {"second-line.rtx", ToBytes("Song:d=4,o=5,b=120:\nc,d,x\n")},
        {"empty.txt", {}},
        {"looks-like-midi.txt", ToBytes("MThd:d=4,o=5,b=120:c")},
        // A MIDI header followed by more than a MIDI file of a song ever holds.
        {"huge.mid",
         [] {
             Bytes huge(kLargestMidiFile + 1, 0);
             const Bytes head = ToBytes(std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
             std::copy(head.begin(), head.end(), huge.begin());
             return huge;
         }()},
    };
    const std::filesystem::path data = TUNEWRIGHT_TEST_DATA;
    for (const auto& [folder, extension] :
         {std::pair{"midi", ".mid"}, std::pair{"imelody/hand", ".imy"}, std::pair{"ott", ".ott"}}) {
        for (const auto& entry : std::filesystem::directory_iterator(data / folder)) {
            if (entry.path().extension() == extension) {
                sources.push_back(
                    {entry.path().filename().string(), ReadFile(entry.path().string())});
            }
        }
    }
    // An RE file converts as the RE file it is, whatever its name.
    sources.push_back({"renamed.txt", testing::kTestFile.bytes});
    bool someRead = false;
    bool someRefused = false;
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        const Converted disk = OnDisk(source.name, source.bytes);
        const Converted memory = InMemory(source.name, source.bytes);
        EXPECT_EQ(memory.reFile, disk.reFile);
        EXPECT_EQ(memory.reason, disk.reason);
        EXPECT_EQ(memory.warnings, disk.warnings);
        someRead = someRead || !disk.reFile.empty();
        someRefused = someRefused || !disk.reason.empty();
    }
    EXPECT_TRUE(someRead);
    EXPECT_TRUE(someRefused);
}

// Every writer row writes in memory what export writes to a file, for a source of each
// format the rows read, its warnings included.
TEST(ExportSourceBytes, GivesWhatExportingTheFileGives) {
    const std::filesystem::path data = TUNEWRIGHT_TEST_DATA;
    const std::vector<std::pair<std::string, Bytes>> sources = {
        {"entertainer.txt", ToBytes(testing::kTestFile.rttl)},
        {"entertainer.re", testing::kTestFile.bytes},
        {"bond.ott", ReadFile((data / "ott" / "bond.ott").string())},
        {"triplets.imy", ReadFile((data / "imelody" / "hand" / "triplets.imy").string())},
        {"broken.imy", ToBytes("BEGIN:IMELODY\nMELODY:x\n")},
    };
    std::size_t written = 0;
    for (const FormatRow& row : Formats()) {
        if (row.write == nullptr) {
            continue;
        }
        for (const auto& [name, bytes] : sources) {
            SCOPED_TRACE(name + " to " + std::string(row.name));
            TempDir dir;
            WriteFile(dir / name, bytes);
            ExportOptions options;
            options.to = &row;
            ReadFailure diskFailure;
            ExportReport report;
            // Not beside the source: a row of its own format would refuse to replace it.
            const std::string out = dir / ("written" + row.Extension());
            const bool onDisk =
                ExportTuneFile(dir / name, out, false, options, diskFailure, nullptr, report);
            FormatBytes inMemory;
            ReadFailure failure;
            ASSERT_EQ(ExportSourceBytes(bytes, name, row, inMemory, failure), onDisk);
            if (onDisk) {
                EXPECT_EQ(inMemory.bytes, ReadFile(out));
                EXPECT_EQ(inMemory.warnings, report.warnings);
                EXPECT_EQ(inMemory.inexact, report.inexact);
                ++written;
            } else {
                EXPECT_EQ(Describe(failure), Describe(diskFailure));
            }
        }
    }
    EXPECT_GE(written, 16u);
}

// Renumbering in memory changes the identifier alone and refuses, with StampReId's reason, every
// damaged frame, keeping its bytes.
TEST(StampReBytes, RenumbersAsStampReIdDoes) {
    Bytes file = testing::kTestFile.bytes;
    std::int32_t previous = 0;
    ReadFailure failure;
    ASSERT_TRUE(StampReBytes(file, -7, previous, failure));
    EXPECT_EQ(previous, testing::kTestFile.id);
    Bytes expected = testing::kTestFile.bytes;
    expected[0] = 0xFF, expected[1] = 0xFF, expected[2] = 0xFF, expected[3] = 0xF9;
    EXPECT_EQ(file, expected);

    for (const testing::ReDamage& damage : testing::FrameDamages()) {
        SCOPED_TRACE(damage.label);
        Bytes damaged = testing::kTestFile.bytes;
        damage.apply(damaged);
        const Bytes before = damaged;
        EXPECT_FALSE(StampReBytes(damaged, 7, previous, failure));
        EXPECT_EQ(damaged, before);
        TempDir dir;
        WriteFile(dir / "x.re", before);
        try {
            StampReId(dir / "x.re", 7);
            ADD_FAILURE() << "stamped on disk";
        } catch (const NotReFileError& error) {
            EXPECT_EQ(failure.reason, error.Reason());
        }
    }
}

}  // namespace
}  // namespace tunewright
