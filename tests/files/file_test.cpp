#include "files/file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <string_view>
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
    EXPECT_TRUE(source.AtEnd());
    EXPECT_THROW(source.ReadByte(), IoError);
}

TEST(SourceFile, AMissingFileNamesThePathAndTheSystemsReason) {
    TempDir dir;
    const std::string path = dir / "missing.txt";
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
        EXPECT_THROW(SourceFile source(path), IoError) << path;
    }
}

void Replace(const std::string& path, std::string_view contents) {
    OutputFile(path).Replace(ToBytes(contents));
}

TEST(OutputFile, CreatesAndReplacesLeavingNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "song.re";
    Replace(path, "first, the longer contents");
    EXPECT_EQ(ReadFile(path), ToBytes("first, the longer contents"));
    Replace(path, "second");
    EXPECT_EQ(ReadFile(path), ToBytes("second"));
    Replace(path, "");
    EXPECT_EQ(ReadFile(path), Bytes());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.re"});
}

// A refused replacement names the file as the caller gave it, never a temporary name beside
// it, with the system's reason.
TEST(OutputFile, AFailureNamesTheFileAndTheSystemsReason) {
    TempDir dir;
    const std::string readOnly = dir / "song.re";
    WriteFile(readOnly, "old");
    testing::SetPermissions(readOnly, 0444);
    for (const std::string& path : {readOnly, dir / "no-such-folder" + "/song.re"}) {
        try {
            Replace(path, "new");
            ADD_FAILURE() << "replaced " << path;
        } catch (const IoError& error) {
            EXPECT_EQ(error.Path(), path);
            EXPECT_FALSE(error.Reason().empty()) << path;
            EXPECT_TRUE(
                std::string_view(error.what()).ends_with(" " + path + ": " + error.Reason()))
                << error.what();
        }
    }
}

TEST(OutputFile, RefusesAReadOnlyTargetAndLeavesItAsItWas) {
    TempDir dir;
    const std::string path = dir / "song.re";
    WriteFile(path, "old");
    testing::SetPermissions(path, 0444);
    EXPECT_THROW(Replace(path, "new"), IoError);
    EXPECT_EQ(ReadFile(path), ToBytes("old"));
    EXPECT_EQ(testing::PermissionsOf(path) & 0200, 0u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.re"});
}

TEST(OutputFile, AMissingFolderIsAnErrorAndCreatesNothing) {
    TempDir dir;
    const std::string path = dir / "no-such-folder" + "/song.re";
    EXPECT_THROW(Replace(path, "x"), IoError);
    EXPECT_TRUE(dir.Names().empty());
}

#ifndef _WIN32
// A replaced file keeps the permissions its owner gave it; a new one gets the umask's default.
TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
    for (const unsigned permissions : {0600u, 0640u, 0604u, 0755u, 0666u}) {
        TempDir dir;
        const std::string path = dir / "song.re";
        WriteFile(path, "old");
        testing::SetPermissions(path, permissions);
        Replace(path, "new");
        EXPECT_EQ(testing::PermissionsOf(path), permissions) << std::oct << permissions;
        EXPECT_EQ(ReadFile(path), ToBytes("new"));
    }
    TempDir dir;
    const mode_t umask = ::umask(027);
    Replace(dir / "new.re", "new");
    ::umask(umask);
    EXPECT_EQ(testing::PermissionsOf(dir / "new.re"), 0640u);
}
#endif

TEST(FileInPlace, ReadsAndWritesAtOffsetsThroughOneOpenFile) {
    TempDir dir;
    const std::string path = dir / "file.re";
    WriteFile(path, "abcdefgh");
    FileInPlace file(path);
    EXPECT_EQ(file.Size(), 8u);
    Bytes tail(3);
    file.ReadAt(5, tail);
    EXPECT_EQ(tail, ToBytes("fgh"));
    Bytes tooFar(4);
    EXPECT_THROW(file.ReadAt(6, tooFar), IoError);
    file.WriteStart(ToBytes("WXYZ"));
    file.Close();
    EXPECT_EQ(ReadFile(path), ToBytes("WXYZefgh"));
}

TEST(FileInPlace, WritingExtendsAShorterFile) {
    TempDir dir;
    const std::string path = dir / "file.re";
    WriteFile(path, "ab");
    FileInPlace file(path);
    file.WriteStart(ToBytes("WXYZ"));
    file.Close();
    EXPECT_EQ(ReadFile(path), ToBytes("WXYZ"));
}

TEST(FileInPlace, AMissingFileIsAnErrorAndIsNotCreated) {
    TempDir dir;
    EXPECT_THROW(FileInPlace file(dir / "missing.re"), IoError);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(FileInPlace, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    EXPECT_THROW(FileInPlace file(dir.Path().string()), IoError);
#ifndef _WIN32
    EXPECT_THROW(FileInPlace file("/dev/null"), IoError);
#endif
}

}  // namespace
}  // namespace tunewright
