/*
 * Exercises reading a file byte by byte, replacing its contents, writing over its start, and
 * lifting a read-only mode for a scope, all on real files. Each test works in a fresh TempDir,
 * prepares files with the support helpers and reads results back through them, not through
 * SourceFile. Failures are expected as IoError, and several tests then list the folder to show
 * that nothing extra was left behind.
 */
#include "common/file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::ToBytes;
using testing::WriteFile;

// Asks AtEnd before each byte because ReadByte throws at the end; an empty source gives empty
// Bytes. The source is left at its end, which the refill test relies on for its last read.
Bytes ReadAll(SourceFile& source) {
    Bytes bytes;
    while (!source.AtEnd()) {
        bytes.push_back(source.ReadByte());
    }
    return bytes;
}

TEST(SourceFile, ReadsEveryByteAcrossBufferRefills) {
    TempDir dir;
    const std::string path = dir / "long.txt";
    Bytes contents(200'000);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern, so byte 0 is 0 but
        // byte 256 is 1793 mod 256 = 1. A block read twice or skipped at a refill would therefore
        // show.
        contents[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    WriteFile(path, contents);

    SourceFile source(path);
    EXPECT_EQ(source.Size(), contents.size());
    EXPECT_EQ(ReadAll(source), contents);
    EXPECT_THROW(source.ReadByte(), IoError);
    source.Close();
}

TEST(SourceFile, ReadingAnEmptyFileIsAnError) {
    TempDir dir;
    const std::string path = dir / "empty.txt";
    WriteFile(path, "");
    SourceFile source(path);
    // Opening an empty file succeeds; only the read fails.
    EXPECT_TRUE(source.AtEnd());
    EXPECT_THROW(source.ReadByte(), IoError);
}

TEST(SourceFile, AMissingFileNamesThePathAndTheSystemsReason) {
    TempDir dir;
    const std::string path = dir / "missing.txt";
    // Caught by hand, since the test looks into the exception as well as at its type.
    try {
        SourceFile source(path);
        FAIL() << "opened a missing file";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Path(), path);
        EXPECT_FALSE(error.Reason().empty());
        EXPECT_EQ(std::string(error.what()), "cannot open " + path + ": " + error.Reason());
    }
}

// Things that are not regular files are refused when opened, not read or waited on.
TEST(SourceFile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    std::vector<std::string> paths = {dir.Path().string()};
#ifdef _WIN32
    paths.insert(paths.end(), {"NUL", "CON", "\\\\.\\NUL"});
#else
    paths.insert(paths.end(), {"/dev/null", "/dev/zero"});
#endif
    for (const std::string& path : paths) {
        // Only the constructor runs here, so the refusal has to come from opening, before any
        // read.
        EXPECT_THROW(SourceFile source(path), IoError) << path;
    }
}

TEST(ReplaceFileContents, CreatesAndReplacesLeavingNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "song.re";
    ReplaceFileContents(path, ToBytes("first, the longer contents"));
    EXPECT_EQ(ReadFile(path), ToBytes("first, the longer contents"));
    // Six bytes replace 26, so a tail kept from the longer contents would show.
    ReplaceFileContents(path, ToBytes("second"));
    EXPECT_EQ(ReadFile(path), ToBytes("second"));
    ReplaceFileContents(path, {});
    EXPECT_EQ(ReadFile(path), Bytes());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.re"});
}

TEST(ReplaceFileContents, RefusesAReadOnlyTargetAndLeavesItAsItWas) {
    TempDir dir;
    const std::string path = dir / "song.re";
    WriteFile(path, "old");
    // On POSIX a rename over a file needs write permission on the folder, not on the file, so this
    // mode alone would not stop a replacement made by renaming.
    testing::SetPermissions(path, 0444);
    EXPECT_THROW(ReplaceFileContents(path, ToBytes("new")), IoError);
    EXPECT_EQ(ReadFile(path), ToBytes("old"));
    EXPECT_EQ(testing::PermissionsOf(path) & 0200, 0u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.re"});
}

TEST(ReplaceFileContents, AMissingFolderIsAnErrorAndCreatesNothing) {
    TempDir dir;
    const std::string path = dir / "no-such-folder" + "/song.re";
    EXPECT_THROW(ReplaceFileContents(path, ToBytes("x")), IoError);
    EXPECT_TRUE(dir.Names().empty());
}

// after is bytes followed by whatever before holds past that length: four bytes over "abcdefgh"
// keep "efgh".
struct OverwriteCase {
    const char* label;
    std::string_view before;
    std::string_view bytes;
    std::string_view after;
};

TEST(OverwriteFileStart, WritesOverTheStartAndKeepsTheRest) {
    const OverwriteCase cases[] = {
        {"longer file", "abcdefgh", "WXYZ", "WXYZefgh"},
        {"shorter file is extended", "ab", "WXYZ", "WXYZ"},
        {"empty file", "", "WXYZ", "WXYZ"},
    };
    for (const OverwriteCase& c : cases) {
        TempDir dir;
        const std::string path = dir / "file.re";
        WriteFile(path, c.before);
        OverwriteFileStart(path, ToBytes(c.bytes));
        EXPECT_EQ(ReadFile(path), ToBytes(c.after)) << c.label;
    }
}

TEST(OverwriteFileStart, AMissingFileIsAnErrorAndIsNotCreated) {
    TempDir dir;
    EXPECT_THROW(OverwriteFileStart(dir / "missing.re", ToBytes("WXYZ")), IoError);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(WritableScope, MakesAReadOnlyFileWritableForItsLifetimeOnly) {
    TempDir dir;
    const std::string path = dir / "song.re";
    WriteFile(path, "abcd");
    testing::SetPermissions(path, 0444);
    const unsigned before = testing::PermissionsOf(path);
    {
        // The inner block destroys the scope before the mode is compared with the one read
        // beforehand.
        WritableScope writable(path);
        EXPECT_NE(testing::PermissionsOf(path) & 0200, 0u);
        OverwriteFileStart(path, ToBytes("WX"));
    }
    EXPECT_EQ(testing::PermissionsOf(path), before);
    EXPECT_EQ(ReadFile(path), ToBytes("WXcd"));
}

TEST(WritableScope, LeavesAMissingFileToTheOpenThatFollows) {
    TempDir dir;
    const std::string path = dir / "missing.re";
    // Must not throw for a missing file: an exception here would fall outside EXPECT_THROW and
    // fail the test.
    WritableScope writable(path);
    EXPECT_THROW(OverwriteFileStart(path, ToBytes("WXYZ")), IoError);
}

}  // namespace
}  // namespace tunewright
