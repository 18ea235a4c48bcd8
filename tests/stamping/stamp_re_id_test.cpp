/*
 * Runs StampReId on real files in a temporary folder and compares the whole file afterwards, so a
 * change to a byte behind the identifier fails a test as well. An existing file gets the new
 * identifier in its first four bytes, big-endian two's complement, and the call returns the old
 * one. Further cases are files shorter than four bytes, read-only files and a path with no file.
 */
#include "stamping/stamp_re_id.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::PermissionsOf;
using testing::ReadFile;
using testing::SetPermissions;
using testing::TempDir;
using testing::WriteFile;

TEST(StampReId, ReplacesOnlyTheIdentifier) {
    TempDir dir;
    const std::string path = dir / "x.re";
    Bytes file(48, 0xAB);
    // Read big-endian, these bytes are 0x00000064, which is 100; the opposite byte order would
    // give a far larger number.
    file[0] = 0x00, file[1] = 0x00, file[2] = 0x00, file[3] = 0x64;
    WriteFile(path, file);

    EXPECT_EQ(StampReId(path, 7), 100) << "the identifier it held before";

    Bytes expected = file;
    expected[3] = 0x07;
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(StampReId(path, -2), 7);
}

TEST(StampReId, ShortFilesGrowToFourBytes) {
    TempDir dir;
    // 258 is 0x0102, so the file 11 22 becomes 00 00 01 02: its old bytes are overwritten, not
    // pushed behind the new ones.
    const struct {
        Bytes before;
        std::int32_t id;
        Bytes after;
    } cases[] = {
        {{}, -3, {0xFF, 0xFF, 0xFF, 0xFD}},
        {{0x11, 0x22}, 258, {0x00, 0x00, 0x01, 0x02}},
        {{1, 2, 3, 4, 5}, INT32_MIN, {0x80, 0x00, 0x00, 0x00, 5}},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "short.re";
        WriteFile(path, c.before);
        StampReId(path, c.id);
        EXPECT_EQ(ReadFile(path), c.after) << c.id;
    }
}

TEST(StampReId, ReadOnlyFileIsStampedAndStaysReadOnly) {
    TempDir dir;
#ifdef _WIN32
    const unsigned kinds[] = {0444u, 0666u};  // read-only or not
#else
    const unsigned kinds[] = {0444u, 0440u, 0400u, 0644u, 0600u};
#endif
    for (const unsigned permissions : kinds) {
        const std::string path = dir / "x.re";
        WriteFile(path, Bytes(8, 0));
        SetPermissions(path, permissions);
        StampReId(path, 1);
        EXPECT_EQ(PermissionsOf(path), permissions);
        EXPECT_EQ(ReadFile(path), (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
    }
}

TEST(StampReId, MissingFileIsAnErrorThatCreatesNothing) {
    TempDir dir;
    const std::string path = dir / "gone.re";
    try {
        StampReId(path, 1);
        FAIL() << "no error for a missing file";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Path(), path);
        EXPECT_EQ(error.what(), "cannot open " + path + ": " + error.Reason());
#ifndef _WIN32
        EXPECT_EQ(error.Reason(), "No such file or directory");
#endif
    }
    // A stamp that created the file before failing would leave gone.re here.
    EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tunewright
