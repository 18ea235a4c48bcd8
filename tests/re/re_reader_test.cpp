#include "re/re_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "files/memory_file.h"
#include "re/re_writer.h"

namespace tunewright {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<NoteEntry>;

// The two worked files of the layout and the smallest one.
const Bytes kTestFile = {
    0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x30,  // identifier 100, length 48
    0x54, 0x45, 0x53, 0x54, 0x00, 0x00, 0x00, 0x00,  // code "TEST", zeros
    0x05, 0x54, 0x65, 0x73, 0x74, 0x00,              // name "Test"
    0x00, 0x02, 0xFC, 0x09, 0x0A, 0x01,              // head end, first stretch
    0x7E, 0x3E, 0x0A, 0xFE, 0x80, 0x3E,              // c, long, d
    0x82, 0x3E, 0x83, 0x3E,                          // e, f
    0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,        // closing bytes
    0xFF, 0xFF, 0xFF,                                // fill
};
const Bytes kSixFile = {
    0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x34,  // identifier 7, length 52
    0x53, 0x49, 0x58, 0x20, 0x00, 0x00, 0x00, 0x00,  // code "SIX ", zeros
    0x04, 0x53, 0x69, 0x78, 0x00,                    // name "Six"
    0x00, 0x02, 0xFC, 0x09, 0x0A, 0x01,              // head end, first stretch
    0x7E, 0x4B, 0x0A, 0xFE, 0x80, 0x4B,              // c, long, d
    0x0A, 0x01, 0x82, 0x4B, 0x83, 0x4B,              // stretch, e, f
    0x0A, 0xFE, 0x85, 0x4B, 0x87, 0x4B,              // long, g, a
    0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,        // closing bytes
};
const Bytes kEmptyFile = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24,  // identifier 0, length 36
    0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00, 0x00,  // code of four spaces, zeros
    0x01, 0x00,                                      // empty name
    0x00, 0x02, 0xFC, 0x09, 0x0A, 0x01,              // head end, first stretch
    0x0A, 0xFE,                                      // long
    0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,        // closing bytes
    0xFF, 0xFF, 0xFF,                                // fill
};

Bytes Write(const Tune& tune, std::int32_t id) {
    MemoryFile output;
    WriteReFile(output, tune, id);
    return {output.Bytes().begin(), output.Bytes().end()};
}

Entries EntriesOf(const Tune& tune) {
    return {tune.notes.Entries().begin(), tune.notes.Entries().end()};
}

void SetLength(Bytes& file) {
    const auto size = static_cast<std::uint32_t>(file.size());
    file[4] = static_cast<std::uint8_t>(size >> 24);
    file[5] = static_cast<std::uint8_t>(size >> 16);
    file[6] = static_cast<std::uint8_t>(size >> 8);
    file[7] = static_cast<std::uint8_t>(size);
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
    struct Case {
        const char* label;
        const Bytes& file;
        std::int32_t id;
        std::string name;
        std::array<std::uint8_t, 4> code;
        Entries notes;
    };
    const Case cases[] = {
        {"Test",
         kTestFile,
         100,
         "Test",
         {'T', 'E', 'S', 'T'},
         {{126, 62}, {128, 62}, {130, 62}, {131, 62}}},
        {"Six",
         kSixFile,
         7,
         "Six",
         {'S', 'I', 'X', ' '},
         {{126, 75}, {128, 75}, {130, 75}, {131, 75}, {133, 75}, {135, 75}}},
        {"empty", kEmptyFile, 0, "", {' ', ' ', ' ', ' '}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tune tune;
        std::int32_t id = -1;
        ReadFailure failure;
        ReFileDetails details;
        ASSERT_TRUE(ReadReFile(c.file, tune, id, failure, details)) << Describe(failure);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(tune.name, c.name);
        EXPECT_EQ(tune.code, c.code);
        EXPECT_EQ(EntriesOf(tune), c.notes);
        EXPECT_EQ(details.streamEntries, c.notes.size());
        EXPECT_TRUE(details.marksAsWritten) << Describe(details.unexpectedMark);
        EXPECT_FALSE(details.pauseAdded);
        EXPECT_EQ(Write(tune, id), c.file);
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
    Bytes moved = kTestFile;  // 0A FE moved from before d to before e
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
    struct Damage {
        const char* label;
        std::function<void(Bytes&)> apply;
        const char* reason;
        std::uint64_t offset;
    };
    // kTestFile: stream from byte 28 (7E 3E, 0A FE, 80 3E, 82 3E, 83 3E), closing at 38.
    const Damage damages[] = {
        {"cut short", [](Bytes& f) { f.resize(44); },
         "its length field says 48 but it holds 44 bytes", 4},
        {"length field", [](Bytes& f) { f[7] = 52; },
         "its length field says 52 but it holds 48 bytes", 4},
        {"head bytes", [](Bytes& f) { f[13] = 1; }, "the four bytes after the code are not zero",
         13},
        {"missing closing",
         [](Bytes& f) {
             f.resize(40);
             f.insert(f.end(), {0x7E, 0x3E, 0x80, 0x3E, 0x82, 0x3E, 0xFF, 0xFF});
         },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         40},
        {"wrong fill", [](Bytes& f) { f[46] = 0xFE; },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         41},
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
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.label);
        Bytes file = kTestFile;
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
