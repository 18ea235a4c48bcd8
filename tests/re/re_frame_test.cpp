#include "re/re_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "files/memory_file.h"
#include "re/re_writer.h"

namespace tunewright {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes WriteTune(const std::string& name, std::size_t notes) {
    Tune tune;
    tune.name = name;
    tune.code = {'T', 'E', 'S', 'T'};
    for (std::size_t i = 0; i < notes; ++i) {
        tune.notes.Append({static_cast<std::uint8_t>(119 + i % 46), 62});
    }
    MemoryFile output;
    WriteReFile(output, tune, 100);
    return {output.Bytes().begin(), output.Bytes().end()};
}

// The frame check as stamping calls it: the size and a few bytes from each end.
bool Check(const Bytes& file, ReadFailure& failure) {
    const std::span<const std::uint8_t> all(file);
    const std::size_t head = std::min(file.size(), kReHeadBytes);
    const std::size_t tail = std::min(file.size(), kReTailBytes);
    return CheckReFrame(file.size(), all.first(head), all.last(tail), failure);
}

void SetLength(Bytes& file, std::uint32_t length) {
    file[4] = static_cast<std::uint8_t>(length >> 24);
    file[5] = static_cast<std::uint8_t>(length >> 16);
    file[6] = static_cast<std::uint8_t>(length >> 8);
    file[7] = static_cast<std::uint8_t>(length);
}

TEST(ReFrame, EveryWrittenLayoutPasses) {
    // Every name length and every fill length, and the empty tune's 36-byte file.
    for (std::size_t nameLength = 0; nameLength <= kMaxNameLength; ++nameLength) {
        for (std::size_t notes = 0; notes < 6; ++notes) {
            const Bytes file = WriteTune(std::string(nameLength, 'a'), notes);
            ReadFailure failure;
            EXPECT_TRUE(Check(file, failure))
                << "name " << nameLength << ", notes " << notes << ": " << Describe(failure);
        }
    }
    EXPECT_EQ(WriteTune("", 0).size(), kReMinFileSize);
}

struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
    const char* reason;
    std::uint64_t offset;
};

TEST(ReFrame, EachKindOfDamageIsNamedWithItsOffset) {
    // "Test" with four notes: 48 bytes, name bytes 17..20, stream from byte 28, closing at 38.
    const std::vector<Damage> damages = {
        {"a text file",
         [](Bytes& f) {
             f.assign({'r', 'i', 'n', 'g', 't', 'o', 'n', 'e', 's', '!', ' ', ' '});
         },
         "its length field says 1953459813 but it holds 12 bytes", 4},
        {"empty", [](Bytes& f) { f.clear(); }, "it holds 0 bytes, too few for an RE file's head",
         0},
        {"two bytes", [](Bytes& f) { f.resize(2); },
         "it holds 2 bytes, too few for an RE file's head", 2},
        {"truncated", [](Bytes& f) { f.resize(40); },
         "its length field says 48 but it holds 40 bytes", 4},
        {"short with a matching length field",
         [](Bytes& f) {
             f.resize(32);
             SetLength(f, 32);
         },
         "it holds 32 bytes, fewer than the 36 of the smallest RE file", 32},
        {"size not a multiple of 4",
         [](Bytes& f) {
             f.push_back(0xFF);
             SetLength(f, 49);
         },
         "it holds 49 bytes, which is not a multiple of 4", 49},
        {"zero bytes after the code", [](Bytes& f) { f[14] = 1; },
         "the four bytes after the code are not zero", 14},
        {"name length byte 0", [](Bytes& f) { f[16] = 0; },
         "the name's length byte says 0 where 1 to 13 (the name's length plus one) belong", 16},
        {"name length byte 14", [](Bytes& f) { f[16] = 14; },
         "the name's length byte says 14 where 1 to 13 (the name's length plus one) belong", 16},
        {"name length one too short", [](Bytes& f) { f[16] = 4; },
         "the name is not followed by a zero byte", 20},
        {"head end", [](Bytes& f) { f[24] = 0xFD; }, "the head does not end with 00 02 FC 09", 22},
        {"first mark", [](Bytes& f) { f[27] = 0xFE; },
         "the note stream does not start with the mark 0A 01", 26},
        {"closing byte", [](Bytes& f) { f[40] = 0x41; },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         38},
        {"no fill at all", [](Bytes& f) { f[47] = 0x00; },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         42},
        {"five bytes FF", [](Bytes& f) { f[43] = 0xFF; },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         38},
    };
    for (const Damage& damage : damages) {
        Bytes file = WriteTune("Test", 4);
        ASSERT_EQ(file.size(), 48U);
        damage.apply(file);
        ReadFailure failure;
        EXPECT_FALSE(Check(file, failure)) << damage.what;
        EXPECT_EQ(failure.reason, damage.reason) << damage.what;
        EXPECT_EQ(failure.offset, damage.offset) << damage.what;
    }
}

}  // namespace
}  // namespace tunewright
