#include "re/re_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunewright {
namespace {

using Bytes = std::vector<std::uint8_t>;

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
    return {bytes.begin(), bytes.end()};
}

// The bytes between the head's 0x0A 0x01 mark and the seven closing bytes.
Bytes StreamOf(const Bytes& file, std::size_t nameLength) {
    const std::size_t start = 24 + nameLength;
    std::size_t end = file.size();
    while (file[end - 1] == 0xFF && file[end - 2] == 0xFF) {
        --end;  // the fill; the closing bytes end in a single 0xFF
    }
    return {file.begin() + static_cast<std::ptrdiff_t>(start),
            file.begin() + static_cast<std::ptrdiff_t>(end - 7)};
}

TEST(ReWriter, FourNotesWithFill) {
    const Tune tune =
        MakeTune("Test", {'T', 'E', 'S', 'T'}, {{126, 62}, {128, 62}, {130, 62}, {131, 62}});
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x64,                    // identifier 100
        0x00, 0x00, 0x00, 0x30,                    // file length 48
        0x54, 0x45, 0x53, 0x54,                    // code "TEST"
        0x00, 0x00, 0x00, 0x00,                    //
        0x05,                                      // name length + 1
        0x54, 0x65, 0x73, 0x74,                    // name "Test"
        0x00,                                      //
        0x00, 0x02, 0xFC, 0x09,                    //
        0x0A, 0x01,                                // stretch opens
        0x7E, 0x3E,                                // c5, 62 units: sum 62
        0x0A, 0xFE,                                // sum 124 reaches 120
        0x80, 0x3E,                                // d5
        0x82, 0x3E,                                // e5
        0x83, 0x3E,                                // f5: sum 248, but last, so no new stretch
        0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,  // closing bytes
        0xFF, 0xFF, 0xFF,                          // fill to a multiple of 4
    };
    EXPECT_EQ(Write(tune, 100), expected);
}

TEST(ReWriter, SixNotesOpenASecondStretch) {
    const Tune tune = MakeTune("Six", {'S', 'I', 'X', ' '},
                               {{126, 75}, {128, 75}, {130, 75}, {131, 75}, {133, 75}, {135, 75}});
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x07,                    // identifier 7
        0x00, 0x00, 0x00, 0x34,                    // file length 52
        0x53, 0x49, 0x58, 0x20,                    // code "SIX "
        0x00, 0x00, 0x00, 0x00,                    //
        0x04,                                      // name length + 1
        0x53, 0x69, 0x78,                          // name "Six"
        0x00,                                      //
        0x00, 0x02, 0xFC, 0x09,                    //
        0x0A, 0x01,                                // stretch opens
        0x7E, 0x4B,                                // sum 75
        0x0A, 0xFE, 0x80, 0x4B,                    // sum 150
        0x0A, 0x01, 0x82, 0x4B,                    // sum 225: new stretch, sum back to 0
        0x83, 0x4B,                                // sum 75
        0x0A, 0xFE, 0x85, 0x4B,                    // sum 150
        0x87, 0x4B,                                // sum 225 at the last entry: nothing
        0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,  // closing bytes, no fill needed
    };
    EXPECT_EQ(Write(tune, 7), expected);
}

TEST(ReWriter, EmptyTuneIsThirtySixBytes) {
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x00,                    // identifier 0
        0x00, 0x00, 0x00, 0x24,                    // file length 36
        0x20, 0x20, 0x20, 0x20,                    // code of an empty title
        0x00, 0x00, 0x00, 0x00,                    //
        0x01,                                      // empty name
        0x00,                                      //
        0x00, 0x02, 0xFC, 0x09,                    //
        0x0A, 0x01,                                // stretch opens
        0x0A, 0xFE,                                // and is closed with no entry
        0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,  // closing bytes
        0xFF, 0xFF, 0xFF,                          // fill
    };
    EXPECT_EQ(Write(MakeTune("", {' ', ' ', ' ', ' '}, {}), 0), expected);
    // A single pause is left out, which gives the same file.
    EXPECT_EQ(Write(MakeTune("", {' ', ' ', ' ', ' '}, {{64, 30}}), 0), expected);
}

TEST(ReWriter, MarksInTheNoteStream) {
    struct Case {
        const char* label;
        std::initializer_list<NoteEntry> entries;
        Bytes stream;
    };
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
    for (const auto& c : cases) {
        const Bytes file = Write(MakeTune("", {' ', ' ', ' ', ' '}, {}), c.id);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), c.bytes) << c.id;
    }
}

TEST(ReWriter, LengthFieldMatchesSizeForEveryNameLength) {
    for (std::size_t length = 0; length <= kMaxNameLength; ++length) {
        const Bytes file = Write(
            MakeTune(std::string(length, 'n'), {'N', 'N', 'N', 'N'}, {{126, 62}, {128, 62}}), 1);
        ASSERT_EQ(file.size() % 4, 0u) << length;
        const std::uint32_t field =
            (std::uint32_t{file[4]} << 24) | (file[5] << 16) | (file[6] << 8) | file[7];
        EXPECT_EQ(field, file.size()) << length;
        EXPECT_EQ(file[16], length + 1);
    }
}

}  // namespace
}  // namespace tunewright
