#include "re/re_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/memory_file.h"
#include "frame_damages.h"
#include "re/re_writer.h"
#include "support/re_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::EntriesOf;
using Entries = std::vector<NoteEntry>;

Bytes Write(const Tune& tune, std::int32_t id) {
    MemoryFile output;
    WriteReFile(output, tune, id);
    return {output.Bytes().begin(), output.Bytes().end()};
}

void SetLength(Bytes& file) {
    testing::SetLengthField(file, static_cast<std::uint32_t>(file.size()));
}

// An RE file named "T" (code "T   ", identifier 1) around the stream bytes `stream`, which
// follow the head's first mark: the closing bytes, the fill and the length field are added.
Bytes FileWithStream(const Bytes& stream) {
    Bytes file = {0, 0, 0, 1, 0,   0, 0,    0,    'T',  ' ',  ' ',  ' ', 0,
                  0, 0, 0, 2, 'T', 0, 0x00, 0x02, 0xFC, 0x09, 0x0A, 0x01};
    file.insert(file.end(), stream.begin(), stream.end());
    file.insert(file.end(), {0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF});
    while (file.size() % 4 != 0) {
        file.push_back(0xFF);
    }
    SetLength(file);
    return file;
}

TEST(ReReader, WorkedFilesReadBackIntoTheirTunes) {
    for (const testing::WorkedReFile* file : testing::kWorkedReFiles) {
        SCOPED_TRACE(file->rttl);
        Tune tune;
        std::int32_t id = -1;
        ReadFailure failure;
        ReFileDetails details;
        ASSERT_TRUE(ReadReFile(file->bytes, tune, id, failure, details)) << Describe(failure);
        EXPECT_EQ(id, file->id);
        EXPECT_EQ(tune.name, file->name);
        EXPECT_EQ(tune.code, file->code);
        EXPECT_EQ(EntriesOf(tune), file->notes);
        EXPECT_EQ(details.streamEntries, file->notes.size());
        EXPECT_TRUE(details.marksAsWritten) << Describe(details.unexpectedMark);
        EXPECT_FALSE(details.pauseAdded);
        EXPECT_EQ(Write(tune, id), file->bytes);
    }
}

// The writer leaves out a last pause, so a tune ending in two pauses is written with one: the
// tune read back gets a pause in place of the one left out, and writes the same file again.
TEST(ReReader, StreamEndingInAPauseGetsThePauseTheWriterLeftOut) {
    Tune tune;
    tune.name = "Rest";
    tune.code = {'R', 'E', 'S', 'T'};
    for (const NoteEntry entry : {NoteEntry{126, 220}, NoteEntry{64, 30}, NoteEntry{64, 9}}) {
        ASSERT_TRUE(tune.notes.Append(entry));
    }
    const Bytes file = Write(tune, -2);
    Tune read;
    std::int32_t id = 0;
    ReadFailure failure;
    ReFileDetails details;
    ASSERT_TRUE(ReadReFile(file, read, id, failure, details)) << Describe(failure);
    EXPECT_EQ(id, -2);
    EXPECT_TRUE(details.pauseAdded);
    EXPECT_EQ(details.streamEntries, 2U);
    EXPECT_EQ(EntriesOf(read), (Entries{{126, 220}, {64, 30}, {64, 1}}));
    const auto stream = StreamEntries(read, details);
    EXPECT_EQ(Entries(stream.begin(), stream.end()), (Entries{{126, 220}, {64, 30}}));
    EXPECT_TRUE(details.marksAsWritten) << Describe(details.unexpectedMark);
    EXPECT_EQ(Write(read, id), file);
}

// Marks in other places than the writer's are no reason to refuse a file: its notes are read,
// and the first mark that differs is named.
TEST(ReReader, MarksElsewhereAreReadAndNamed) {
    struct Case {
        const char* label;
        Bytes file;
        std::string reason;
        std::uint64_t offset;
    };
    Bytes moved = testing::kTestFile.bytes;  // 0A FE moved from before d to before e
    std::copy_n(Bytes{0x80, 0x3E, 0x0A, 0xFE}.begin(), 4, moved.begin() + 30);
    const Case cases[] = {
        {"moved", moved, "no mark 0A FE before the entry, where the writer puts one", 30},
        {"missing at the end", FileWithStream({0x7E, 0x10}),
         "no mark 0A FE before the closing bytes, where the writer puts one", 27},
        {"a stretch too early", FileWithStream({0x7E, 0x4B, 0x0A, 0x01, 0x80, 0x4B, 0x0A, 0xFE}),
         "unexpected mark 0A 01 before the entry at byte 29, where the writer puts 0A FE", 27},
        {"two in a row", FileWithStream({0x0A, 0x01, 0x0A, 0x01, 0x7E, 0xDC, 0x80, 0x10}),
         "unexpected mark 0A 01 before the entry at byte 29, where the writer puts none", 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tune tune;
        std::int32_t id = 0;
        ReadFailure failure;
        ReFileDetails details;
        ASSERT_TRUE(ReadReFile(c.file, tune, id, failure, details)) << Describe(failure);
        EXPECT_FALSE(details.marksAsWritten);
        EXPECT_EQ(details.unexpectedMark.reason, c.reason);
        EXPECT_EQ(details.unexpectedMark.offset, c.offset);
        EXPECT_NE(Write(tune, id), c.file);
    }
}

// Each kind of damage fails with its reason and the offset where it shows: the frame's own
// checks (size, length field, head bytes, closing bytes, fill) and the note stream's.
TEST(ReReader, EachKindOfDamageFailsWithItsReasonAndOffset) {
    // kTestFile: stream from byte 28 (7E 3E, 0A FE, 80 3E, 82 3E, 83 3E), closing at 38.
    std::vector<testing::ReDamage> damages = {
        {"pitch 165", [](Bytes& f) { f[32] = 165; },
         "byte 0xA5 cannot start an entry: a pitch code is 64 (a pause) or 119 to 164", 32},
        {"pitch 118", [](Bytes& f) { f[28] = 118; },
         "byte 0x76 cannot start an entry: a pitch code is 64 (a pause) or 119 to 164", 28},
        {"duration 0", [](Bytes& f) { f[35] = 0; },
         "the entry's duration byte is 0, where 1 to 255 belong", 35},
        {"unknown mark", [](Bytes& f) { f[31] = 0x05; },
         "0A 05 is not a mark (0A 01 or 0A FE) nor the closing bytes", 30},
        {"closing too early", [](Bytes& f) { f[31] = 0x0A; },
         "the closing bytes 0A 0A come before the end of the note stream", 30},
        {"stream of odd length",
         [](Bytes& f) {
             f.erase(f.begin() + 37);  // f's duration byte
             f.resize(44);             // two bytes of fill fewer
             SetLength(f);
         },
         "the note stream ends inside an element, one byte 0x83 before the closing bytes", 36},
    };
    damages.insert(damages.end(), testing::FrameDamages().begin(), testing::FrameDamages().end());
    for (const testing::ReDamage& damage : damages) {
        SCOPED_TRACE(damage.label);
        Bytes file = testing::kTestFile.bytes;
        damage.apply(file);
        Tune tune;
        std::int32_t id = 0;
        ReadFailure failure;
        EXPECT_FALSE(ReadReFile(file, tune, id, failure));
        EXPECT_EQ(failure.reason, damage.reason);
        EXPECT_EQ(failure.offset, damage.offset);
    }
}

// 2500 entries is the most a tune holds; a stream of 2501 is refused, and so is one of 2500
// that ends in a pause, since it would need a 2501st entry that the writer left out.
TEST(ReReader, NoteTableLimit) {
    Bytes stream;
    for (std::size_t i = 0; i < kMaxNoteEntries; ++i) {
        stream.insert(stream.end(), {static_cast<std::uint8_t>(i % 2 != 0 ? 126 : 128), 1});
    }
    Tune tune;
    std::int32_t id = 0;
    ReadFailure failure;
    ReFileDetails details;
    ASSERT_TRUE(ReadReFile(FileWithStream(stream), tune, id, failure, details))
        << Describe(failure);
    EXPECT_EQ(tune.notes.Size(), kMaxNoteEntries);

    Bytes longer = stream;
    longer.insert(longer.end(), {130, 1});
    EXPECT_FALSE(ReadReFile(FileWithStream(longer), tune, id, failure));
    EXPECT_EQ(failure.reason, "the note stream holds more than 2500 entries");
    EXPECT_EQ(failure.offset, 25U + 2 * kMaxNoteEntries);

    Bytes endingInPause = stream;
    endingInPause.end()[-2] = kPausePitch;
    EXPECT_FALSE(ReadReFile(FileWithStream(endingInPause), tune, id, failure));
    EXPECT_EQ(failure.reason,
              "the note stream holds 2500 entries and ends in a pause, which no tune of at most "
              "2500 entries gives");
    EXPECT_EQ(failure.offset, 25U + 2 * (kMaxNoteEntries - 1));
}

}  // namespace
}  // namespace tunewright
