#include "batch/tune_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/read_failure.h"
#include "files/file.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

#ifndef _WIN32
// The bytes this process has read so far, as the system counts them.
std::uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// A file larger than any RE file that is not a MIDI file is refused by its size as soon as its
// first bytes say so: only those are read, not a buffer's worth. A MIDI file of that size is
// read whole.
TEST(ReadWholeSource, ReadsOnlyTheHeadOfAFileItRefusesByItsSize) {
    testing::TempDir dir;
    const std::string path = dir / "big.re";
    testing::WriteFile(path, std::string(1 << 20, 'x'));
    SourceFile big(path);
    std::vector<std::uint8_t> bytes;
    ReadFailure failure;
    const std::uint64_t before = BytesRead();
    EXPECT_FALSE(ReadWholeSource(big, bytes, failure));
    EXPECT_LT(BytesRead() - before, 1024u) << "more than the head was read";
    EXPECT_EQ(failure.reason,
              "the file holds 1048576 bytes, more than an RE file ever holds (10240)");
    EXPECT_TRUE(bytes.empty());

    std::string midi(1 << 20, '\0');
    midi.replace(0, 14, std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
    testing::WriteFile(path, midi);
    SourceFile song(path);
    EXPECT_TRUE(ReadWholeSource(song, bytes, failure)) << failure.reason;
    EXPECT_EQ(bytes, testing::ToBytes(midi));
}
#endif

}  // namespace
}  // namespace tunewright
