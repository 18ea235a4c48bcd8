/*
 * Converts single tune files and checks the bytes written, the name and place of the output, and
 * what remains on disk when a conversion is refused. Two kinds of failure are kept apart: content
 * that cannot be converted returns false and fills in a ReadFailure, while trouble with the files
 * themselves throws an IoError naming the path. Many tests end by listing the whole folder, so a
 * stray or half-written file fails them too.
 */
#include "batch/convert_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/errors.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::PermissionsOf;
using testing::ReadFile;
using testing::SetPermissions;
using testing::TempDir;
using testing::ToBytes;
using testing::WriteFile;

// Converts to 48 bytes, the size that the test of the written bytes expects.
constexpr std::string_view kGoodTune = "Test:d=4,o=5,b=120:c,d,e,f";
// Ends at the colon that should introduce the notes.
constexpr std::string_view kBadTune = "abc:d=4,o=5,b=100:";

// A dot in a folder's name or at the start of a file name begins no extension, so .hidden becomes
// .hidden.re. A trailing dot counts as an empty extension and is replaced: "song." gives song.re.
TEST(OutputPathFor, ReplacesOnlyTheFileNamesExtension) {
    const struct {
        std::string_view source;
        std::string_view output;
    } cases[] = {
        {"/home/ann/tunes/song.txt", "/home/ann/tunes/song.re"},
        {"song.rttl", "song.re"},
        {"song.rtx", "song.re"},
        {"a.b.txt", "a.b.re"},
        {"/home/ann/my.tunes/song", "/home/ann/my.tunes/song.re"},
        {"song", "song.re"},
        {"/tunes/.hidden", "/tunes/.hidden.re"},
        {"song.", "song.re"},
#ifdef _WIN32
        {"d:\\tunes\\song.txt", "d:\\tunes\\song.re"},
        {"d:\\my.tunes\\song", "d:\\my.tunes\\song.re"},
        {"d:song.txt", "d:song.re"},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputPathFor(c.source), c.output) << c.source;
    }
}

// Into another folder the RE file keeps its name; the source's folders are not carried along.
TEST(OutputPathFor, IntoAnotherFolder) {
    // A separator is added only where the folder does not end in one: /tmp/out gets a slash, while
    // out/ and / are used as they are.
    const struct {
        std::string_view source;
        std::string_view folder;
        std::string_view output;
    } cases[] = {
        {"/home/ann/my.tunes/song.txt", "/tmp/out", "/tmp/out/song.re"},
        {"song", "out/", "out/song.re"},
        {"sub/.hidden", "/", "/.hidden.re"},
        {"a.b.txt", ".", "./a.b.re"},
#ifdef _WIN32
        {"d:\\tunes\\song.txt", "e:\\out\\", "e:\\out\\song.re"},
        {"d:song.txt", "e:", "e:song.re"},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputPathFor(c.source, c.folder), c.output) << c.source;
    }
}

// The failure_ member serves every conversion in a test, so it should be read right after the call
// it belongs to.
class ConvertFile : public ::testing::Test {
protected:
    bool Convert(const std::string& source, std::int32_t id = 100) {
        return ConvertRttlFile(source, id, failure_);
    }

    TempDir dir_;
    ReadFailure failure_;
};

TEST_F(ConvertFile, WritesTheReFileBesideTheSourceAndLeavesTheSourceAlone) {
    const std::string source = dir_ / "song.txt";
    WriteFile(source, kGoodTune);
    // A source without write permission must still convert and must keep its mode.
    SetPermissions(source, 0444);

    ASSERT_TRUE(Convert(source, 100));

    const Bytes written = ReadFile(dir_ / "song.re");
    ASSERT_EQ(written.size(), 48u);
    // Two 32-bit numbers, highest byte first: the identifier 100 is 0x64, and the length 48 is
    // 0x30 and counts the whole file, these eight bytes included.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 8),
              (Bytes{0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x30}));
    EXPECT_EQ(ReadFile(source), ToBytes(kGoodTune));
    EXPECT_EQ(PermissionsOf(source), 0444u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"song.re", "song.txt"}));
}

#ifndef _WIN32
TEST_F(ConvertFile, NewFileGetsTheUsualPermissions) {
    // The result depends on the process's mask, so the test sets a known one: 0666 without the
    // bits of 022 is 0644.
    const mode_t previous = ::umask(022);
    const std::string source = dir_ / "song.txt";
    WriteFile(source, kGoodTune);
    ASSERT_TRUE(Convert(source));
    ::umask(previous);
    EXPECT_EQ(PermissionsOf(dir_ / "song.re"), 0644u);
}
#endif

TEST_F(ConvertFile, FailureLeavesNoOutputAndKeepsAnEarlierOne) {
    const std::string source = dir_ / "song.txt";
    WriteFile(source, kBadTune);
    EXPECT_FALSE(Convert(source));
    EXPECT_EQ(failure_.reason, "the file ends right after the header's ':'; the notes are missing");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"song.txt"}));

    // The content need not be a valid RE file; it only has to be recognisable when it is read back
    // after the failed conversion.
    const Bytes earlier = {1, 2, 3, 4, 5};
    WriteFile(dir_ / "song.re", earlier);
    EXPECT_FALSE(Convert(source));
    EXPECT_EQ(ReadFile(dir_ / "song.re"), earlier);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"song.re", "song.txt"}));
}

TEST_F(ConvertFile, ReplacesAnEarlierOutputOnSuccess) {
    WriteFile(dir_ / "song.txt", kGoodTune);
    // Both sources map to song.re, so the second conversion has to replace the first one's result.
    // The identifier 2 in byte 3 tells which of them was written last.
    WriteFile(dir_ / "song.rtx", "Six:d=4,o=5,b=100:c,d,e,f,g,a");
    ASSERT_TRUE(Convert(dir_ / "song.txt", 1));
    ASSERT_TRUE(Convert(dir_ / "song.rtx", 2));
    const Bytes written = ReadFile(dir_ / "song.re");
    EXPECT_EQ(written.size(), 52u);
    EXPECT_EQ(written[3], 2);
}

// The extension of tune.re is already the output's, so source and output are the same path. The
// conversion is refused although the text inside is a good tune.
TEST_F(ConvertFile, SourceNamedLikeItsOutputIsNotConverted) {
    const std::string source = dir_ / "tune.re";
    WriteFile(source, kGoodTune);
    EXPECT_FALSE(Convert(source));
    // No byte of the source is at fault: the failure has no offset.
    EXPECT_EQ(failure_.offset, std::nullopt);
    EXPECT_EQ(Describe(failure_), "the RE file would replace its own source");
    EXPECT_EQ(ReadFile(source), ToBytes(kGoodTune));
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"tune.re"}));
}

TEST_F(ConvertFile, ReadOnlyOutputIsNotReplaced) {
    const std::string output = dir_ / "song.re";
    WriteFile(dir_ / "song.txt", kGoodTune);
    WriteFile(output, "old");
    // On POSIX systems renaming a new file over this one needs write permission for the folder
    // only, so the file's own mode would not prevent it. The test demands that the mode is
    // respected all the same.
    SetPermissions(output, 0444);
    try {
        Convert(dir_ / "song.txt");
        FAIL() << "a read-only output was replaced";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Path(), output);
#ifndef _WIN32
        // The wording comes from the operating system, so it is compared only where it is known.
        EXPECT_EQ(error.Reason(), "Permission denied");
#endif
    }
    EXPECT_EQ(ReadFile(output), ToBytes("old"));
    EXPECT_EQ(PermissionsOf(output), 0444u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"song.re", "song.txt"}));
}

#ifndef _WIN32
TEST_F(ConvertFile, SourcesThatCannotBeReadRaiseErrorsNamingThem) {
    const std::string folder = dir_ / "folder.txt";
    std::filesystem::create_directory(folder);
    const std::string fifo = dir_ / "pipe.txt";
    // Opening a pipe for reading normally waits for a writer, and this one has none, so a
    // converter that simply opened it would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir_ / "missing.txt",
         "cannot open " + (dir_ / "missing.txt") + ": No such file or directory"},
        {folder, "cannot open " + folder + ": Is a directory"},
        {fifo, "cannot open " + fifo + ": Not a regular file but a FIFO"},
        {"/dev/null", "cannot open /dev/null: Not a regular file but a character device"},
    };
    for (const auto& c : cases) {
        try {
            Convert(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const IoError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    // None of the refused sources in this folder has left an RE file behind.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"folder.txt", "pipe.txt"}));
}
#endif

// A failed conversion says what would make it read, for the window to offer as an action: the
// --transpose that fits the tune, the tunes of a collection; and a later file's failure keeps
// nothing of an earlier one's.
TEST(ConvertRttlFile, AFailureCarriesWhatWouldMakeItRead) {
    const TempDir dir;
    WriteFile(dir / "low.txt", "Low:d=4,o=4,b=100:e,p,f\n");
    WriteFile(dir / "collection.txt", "A:d=4,o=5,b=100:c\nB:d=4,o=5,b=100:d\n");
    // The header chunk takes 14 bytes and the name MTrk four more, so the track's length field
    // starts at byte 18. It says 4, but only three bytes follow it.
    WriteFile(dir / "bad.mid", Bytes{'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,   0,
                                     0x60, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F});
    FolderCache folders;
    // One object goes through all three calls on purpose: each failure sets fields that the next
    // has to reset, first fittingTranspose, then collectionTunes and line.
    ReadFailure failure;
    EXPECT_FALSE(ConvertRttlFile(folders, dir / "low.txt", 1, failure));
    EXPECT_EQ(failure.fittingTranspose, 12);
    EXPECT_EQ(failure.collectionTunes, 0u);

    EXPECT_FALSE(ConvertRttlFile(folders, dir / "collection.txt", 1, failure));
    EXPECT_EQ(failure.fittingTranspose, std::nullopt);
    EXPECT_EQ(failure.collectionTunes, 2u);
    EXPECT_EQ(failure.line, 2u);

    EXPECT_FALSE(ConvertRttlFile(folders, dir / "bad.mid", 1, failure));
    EXPECT_EQ(failure.collectionTunes, 0u);
    EXPECT_EQ(failure.line, 0u);
    EXPECT_EQ(Describe(failure),
              "the chunk's length field says 4 bytes, but the file ends 3 bytes after it at byte "
              "18");
}

}  // namespace
}  // namespace tunewright
