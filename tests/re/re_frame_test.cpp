/*
 * Runs the frame check on files fresh from the writer, which must pass, and on damaged copies of
 * one worked file, which must fail with the exact reason and offset. Both tests go through one
 * helper that cuts a whole file into the size and the two ends the check takes.
 */
#include "re/re_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "files/memory_file.h"
#include "frame_damages.h"
#include "re/re_writer.h"

namespace tunewright {
namespace {

using testing::Bytes;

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
    // A span cannot give more bytes than it has, so short files are clamped; their head and tail
    // then overlap, and an empty file gives two empty spans.
    const std::size_t head = std::min(file.size(), kReHeadBytes);
    const std::size_t tail = std::min(file.size(), kReTailBytes);
    return CheckReFrame(file.size(), all.first(head), all.last(tail), failure);
}

TEST(ReFrame, EveryWrittenLayoutPasses) {
    // Every name length and every fill length, and the empty tune's 36-byte file.
    for (std::size_t nameLength = 0; nameLength <= kMaxNameLength; ++nameLength) {
        // Entries and marks take two bytes each, so the note count moves the fill only in steps of
        // two; odd and even name lengths together reach all four fills.
        for (std::size_t notes = 0; notes < 6; ++notes) {
            const Bytes file = WriteTune(std::string(nameLength, 'a'), notes);
            ReadFailure failure;
            EXPECT_TRUE(Check(file, failure))
                << "name " << nameLength << ", notes " << notes << ": " << Describe(failure);
        }
    }
    EXPECT_EQ(WriteTune("", 0).size(), kReMinFileSize);
}

TEST(ReFrame, EachKindOfDamageIsNamedWithItsOffset) {
    for (const testing::ReDamage& damage : testing::FrameDamages()) {
        SCOPED_TRACE(damage.label);
        // A copy, so that no damage carries over into the next entry.
        Bytes file = testing::kTestFile.bytes;
        damage.apply(file);
        ReadFailure failure;
        EXPECT_FALSE(Check(file, failure));
        EXPECT_EQ(failure.reason, damage.reason);
        EXPECT_EQ(failure.offset, damage.offset);
    }
}

}  // namespace
}  // namespace tunewright
