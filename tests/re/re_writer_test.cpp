/*
 * Tunes are built in memory, written by WriteReFile into a MemoryFile and compared as raw bytes.
 * The worked examples pin down whole files, while the other tests look at one part each: the note
 * stream, the identifier in bytes 0 to 3, or the length field in bytes 4 to 7. StreamOf cuts the
 * note stream out from between the head and the closing bytes, so those cases need not spell out
 * the rest.
 */
#include "re/re_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/worked_re_files.h"

namespace tunewright {
namespace {

using testing::Bytes;

Tune MakeTune(std::string name, std::array<std::uint8_t, 4> code,
              std::initializer_list<NoteEntry> entries) {
    Tune tune;
    tune.name = std::move(name);
    tune.code = code;
    for (const NoteEntry& entry : entries) {
        EXPECT_TRUE(tune.notes.Append(entry));
    }
    return tune;
}

Bytes Write(const Tune& tune, std::int32_t id) {
    MemoryFile output;
    WriteReFile(output, tune, id);
    const auto bytes = output.Bytes();
    // The iterator pair copies the bytes while output still exists, so the caller holds its own.
    return {bytes.begin(), bytes.end()};
}

// The bytes between the head's 0x0A 0x01 mark and the seven closing bytes.
Bytes StreamOf(const Bytes& file, std::size_t nameLength) {
    const std::size_t start = 24 + nameLength;
    std::size_t end = file.size();
    // Two 0xFF in a row are needed to drop one: an end of 0B FF FF FF shrinks to 0B FF, which is
    // where the seven closing bytes stop.
    while (file[end - 1] == 0xFF && file[end - 2] == 0xFF) {
        --end;  // the fill; the closing bytes end in a single 0xFF
    }
    return {file.begin() + static_cast<std::ptrdiff_t>(start),
            file.begin() + static_cast<std::ptrdiff_t>(end - 7)};
}

// The layout's worked examples, byte for byte; a single pause is left out, which gives the
// smallest file too.
TEST(ReWriter, WorkedExamples) {
    for (const testing::WorkedReFile* file : testing::kWorkedReFiles) {
        SCOPED_TRACE(file->rttl);
        EXPECT_EQ(Write(file->MakeTune(), file->id), file->bytes);
    }
    EXPECT_EQ(Write(MakeTune("", {' ', ' ', ' ', ' '}, {{64, 30}}), 0), testing::kEmptyFile.bytes);
}

TEST(ReWriter, MarksInTheNoteStream) {
    struct Case {
        const char* label;
        std::initializer_list<NoteEntry> entries;
        Bytes stream;
    };
    // An entry takes two bytes, pitch then length, so {126, 220} is 7E DC. What remains are the
    // marks 0A 01 and 0A FE; in 80 0A 0A FE the first 0A is still the length 10 and the mark
    // starts after it.
    const Case cases[] = {
        {"long first entry opens a stretch at once",
         {{126, 220}, {128, 10}},
         {0x0A, 0x01, 0x7E, 0xDC, 0x80, 0x0A, 0x0A, 0xFE}},
        {"long last entry gets only the long mark",
         {{126, 10}, {128, 220}},
         {0x7E, 0x0A, 0x0A, 0xFE, 0x80, 0xDC}},
        {"only the very last pause is left out",
         {{126, 10}, {64, 20}, {64, 30}},
         {0x7E, 0x0A, 0x40, 0x14, 0x0A, 0xFE}},
        {"a jump past 200 from below 120 skips the long mark",
         {{126, 100}, {128, 110}, {130, 10}},
         {0x7E, 0x64, 0x0A, 0x01, 0x80, 0x6E, 0x82, 0x0A, 0x0A, 0xFE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes file = Write(MakeTune("", {' ', ' ', ' ', ' '}, c.entries), 0);
        EXPECT_EQ(StreamOf(file, 0), c.stream);
    }
}

TEST(ReWriter, IdentifierIsBigEndianTwosComplement) {
    const struct {
        std::int32_t id;
        Bytes bytes;
    } cases[] = {
        {-2, {0xFF, 0xFF, 0xFF, 0xFE}},
        {-3, {0xFF, 0xFF, 0xFF, 0xFD}},
        {258, {0x00, 0x00, 0x01, 0x02}},
        {INT32_MIN, {0x80, 0x00, 0x00, 0x00}},
    };
    // 258 is 1 * 256 + 2, which shows the byte order; INT32_MIN has no positive counterpart, so a
    // conversion by negation would overflow.
    for (const auto& c : cases) {
        const Bytes file = Write(MakeTune("", {' ', ' ', ' ', ' '}, {}), c.id);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), c.bytes) << c.id;
    }
}

// The notes stay the same, so only the name moves the end of the file, and successive lengths go
// through every remainder modulo 4 that the fill has to even out.
TEST(ReWriter, LengthFieldMatchesSizeForEveryNameLength) {
    for (std::size_t length = 0; length <= kMaxNameLength; ++length) {
        const Bytes file = Write(
            MakeTune(std::string(length, 'n'), {'N', 'N', 'N', 'N'}, {{126, 62}, {128, 62}}), 1);
        ASSERT_EQ(file.size() % 4, 0u) << length;
        // The top byte is widened first because a uint8_t is promoted to int, where shifting 0x80
        // or more by 24 would reach the sign bit.
        const std::uint32_t field =
            (std::uint32_t{file[4]} << 24) | (file[5] << 16) | (file[6] << 8) | file[7];
        EXPECT_EQ(field, file.size()) << length;
        // The stored byte is one more than the name's length, so an empty name gives 1.
        EXPECT_EQ(file[16], length + 1);
    }
}

}  // namespace
}  // namespace tunewright
