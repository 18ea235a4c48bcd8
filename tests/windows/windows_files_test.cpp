// What only Windows has: drive letters and backslashes in paths, file attributes besides
// read-only, and names that the ANSI code page cannot hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "batch/convert_file.h"
#include "common/errors.h"
#include "common/paths.h"
#include "common/win32_text.h"
#include "files/file.h"
#include "re/stamp_re_id.h"
#include "support/re_files.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using namespace std::string_view_literals;

using testing::AttributesOf;
using testing::Bytes;
using testing::ReadFile;
using testing::SetAttributes;
using testing::TempDir;
using testing::ToBytes;
using testing::WriteFile;

// Four notes on a line that ends in CRLF. The tests also pass it to ReFileOf to build the RE file
// they expect, so a conversion can be compared byte for byte.
constexpr std::string_view kTune = "Test:d=4,o=5,b=120:c,d,e,f\r\n";
constexpr std::uint32_t kReadOnlyHidden = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

// One row of the path table: output is what OutputPathFor must give for source, and logName what
// LogName must give. The log name keeps its extension, the output path swaps it for ".re".
struct PathCase {
    const char* source;
    const char* output;
    const char* logName;
};

TEST(WindowsPaths, OutputPathAndLogNameTakeTheFileNameAfterAnySeparator) {
    // A dot counts as the start of an extension when it lies in the file name, so "my.tunes\song"
    // gains ".re" and keeps its folder. The last dot decides: "a.b.txt" becomes "a.b.re". A
    // drive's colon ends the folder part just as a slash does: "d:my.song" becomes "d:my.re" and
    // is logged as "my.song".
    const PathCase cases[] = {
        {R"(d:\tunes\song.txt)", R"(d:\tunes\song.re)", "song.txt"},
        {R"(d:\my.tunes\song)", R"(d:\my.tunes\song.re)", "song"},
        {R"(D:\Tunes\Song.RTTL)", R"(D:\Tunes\Song.re)", "Song.RTTL"},
        {R"(d:song.rtx)", R"(d:song.re)", "song.rtx"},
        {R"(d:my.song)", R"(d:my.re)", "my.song"},
        {R"(c:/tunes.old/song)", R"(c:/tunes.old/song.re)", "song"},
        {R"(c:\tunes/mixed\song.txt)", R"(c:\tunes/mixed\song.re)", "song.txt"},
        {R"(\\server\share.x\song)", R"(\\server\share.x\song.re)", "song"},
        {R"(\\server\share\a.b.txt)", R"(\\server\share\a.b.re)", "a.b.txt"},
    };
    for (const PathCase& c : cases) {
        // The source is streamed into both checks because a failure in a loop would not tell which
        // row it came from.
        EXPECT_EQ(OutputPathFor(c.source), c.output) << c.source;
        EXPECT_EQ(LogName(c.source), c.logName) << c.source;
    }
}

// The temporary folder's path has a drive letter and backslashes; the same file is also named
// with forward slashes, which Windows accepts as well.
TEST(WindowsPaths, ConvertsAndStampsThroughDriveLetterPaths) {
    TempDir dir;
    const std::string backslashed = dir / "song.txt";
    // These two checks hold the test's premise: on a path without a drive letter or backslash it
    // would pass and prove nothing.
    ASSERT_EQ(backslashed[1], ':') << backslashed;
    ASSERT_NE(backslashed.find('\\'), std::string::npos) << backslashed;
    std::string slashed = backslashed;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    WriteFile(backslashed, kTune);

    std::vector<std::string> lines;
    struct Lines final : BatchLog {
        std::vector<std::string>& lines;
        explicit Lines(std::vector<std::string>& l) : lines(l) {}
        void Clear() override { lines.clear(); }
        void Add(const FileOutcome& outcome) override { lines.push_back(LogLine(outcome)); }
    } log(lines);
    std::int32_t currentId = 0;
    // Both entries name one file, so the second conversion writes over the first one's song.re.
    // Numbering starts at 7 and goes up by one per file: the first gives 7, the second 8.
    RunConvertBatch(std::vector<std::string>{backslashed, slashed}, "7", log, currentId);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"song.txt -> Converted OK", "song.txt -> Converted OK"}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"song.re", "song.txt"}));
    const Bytes re = ReadFile(dir / "song.re");
    // Needed before the next line, which would step past the end of a shorter file.
    ASSERT_GE(re.size(), 4u);
    // The id is the first four bytes, highest byte first, and the 8 shows that the second
    // conversion's file is the one that stayed.
    EXPECT_EQ(Bytes(re.begin(), re.begin() + 4), (Bytes{0, 0, 0, 8}));

    RunStampBatch(std::vector<std::string>{dir / "song.re"}, "-3", log, currentId);
    const Bytes stamped = ReadFile(dir / "song.re");
    // A negative id is stored in two's complement: -3 is 0xFFFFFFFD.
    EXPECT_EQ(Bytes(stamped.begin(), stamped.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFD}));
    EXPECT_EQ(Bytes(stamped.begin() + 4, stamped.end()), Bytes(re.begin() + 4, re.end()));
}

// A folder deeper than MAX_PATH (260 characters): the file layer hands the system a long path in
// its "\\?\" form, the one Windows takes at any length.
TEST(WindowsPaths, ConvertsAndStampsInAFolderDeeperThanMaxPath) {
    TempDir dir;
    // For direct system calls past MAX_PATH. Windows takes a path with this prefix as it stands,
    // so its separators must be backslashes. The check is an EXPECT because an ASSERT returns
    // without a value, which a lambda that returns a string cannot do.
    const auto wide = [](const std::string& path) {
        std::wstring text;
        EXPECT_TRUE(WideFromUtf8(R"(\\?\)" + path, text));
        return text;
    };
    std::vector<std::string> folders;
    std::string deep = dir / "";
    // Five levels, 'a' to 'e', each of 60 letters and a backslash, add 305 characters. They are
    // made one at a time because CreateDirectoryW makes just the last folder of a path. Each is
    // listed before its backslash is added.
    for (char letter = 'a'; letter < 'f'; ++letter) {
        deep += std::string(60, letter);
        ASSERT_TRUE(::CreateDirectoryW(wide(deep).c_str(), nullptr)) << ::GetLastError();
        folders.push_back(deep);
        deep += '\\';
    }
    ASSERT_GT(deep.size(), 300u);
    // Written through OutputFile, so creating a file at this depth is tested too.
    OutputFile(deep + "song.txt").Replace(ToBytes(kTune));

    std::vector<std::string> lines;
    struct Lines final : BatchLog {
        std::vector<std::string>& lines;
        explicit Lines(std::vector<std::string>& l) : lines(l) {}
        void Clear() override { lines.clear(); }
        void Add(const FileOutcome& outcome) override { lines.push_back(LogLine(outcome)); }
    } log(lines);
    std::int32_t currentId = 0;
    RunConvertBatch(std::vector<std::string>{deep + "song.txt"}, "7", log, currentId);
    RunStampBatch(std::vector<std::string>{deep + "song.re"}, "9", log, currentId);
    // One line, not two: the stamping batch cleared the log of the conversion's line.
    EXPECT_EQ(lines, std::vector<std::string>{"song.re -> OK"});
    SourceFile stamped(deep + "song.re");
    Bytes bytes;
    while (!stamped.AtEnd()) {
        bytes.push_back(stamped.ReadByte());
    }
    // A handle still open could keep the file, and with it the folders above, from being removed
    // below.
    stamped.Close();
    EXPECT_EQ(bytes, testing::ReFileOf(kTune, 9));

    for (const char* name : {"song.txt", "song.re"}) {
        EXPECT_TRUE(::DeleteFileW(wide(deep + name).c_str())) << name;
    }
    // Deepest first, since RemoveDirectoryW takes only an empty folder.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        EXPECT_TRUE(::RemoveDirectoryW(wide(*folder).c_str())) << *folder;
    }
}

// A missing output folder is made with its parents, through either separator and deeper than
// MAX_PATH; a file in the way stops the batch with a message naming it.
TEST(WindowsPaths, AMissingOutputFolderIsMadeWithItsParents) {
    TempDir dir;
    const auto wide = [](const std::string& path) {
        std::wstring text;
        EXPECT_TRUE(WideFromUtf8(R"(\\?\)" + path, text));
        return text;
    };
    WriteFile(dir / "song.txt", kTune);
    struct Lines final : BatchLog {
        std::vector<std::string> lines;
        void Clear() override { lines.clear(); }
        void Add(const FileOutcome& outcome) override { lines.push_back(LogLine(outcome)); }
    } log;
    std::int32_t currentId = 0;
    const std::vector<std::string> batch = {dir / "song.txt"};
    PathSpan paths(batch);
    // Three levels are missing here, and the last is set off by a forward slash.
    RunConvertBatch(paths, "7", log, currentId, dir / "made\\a/b");
    EXPECT_EQ(log.lines, std::vector<std::string>{"song.txt -> Converted OK"});
    EXPECT_EQ(ReadFile(dir / "made\\a\\b\\song.re"), testing::ReFileOf(kTune, 7));

    // Unlike in the test above, nothing is created here: the batch has to make the five folders,
    // and the list serves the clean-up alone.
    std::vector<std::string> folders;
    std::string deep = dir / "";
    for (char letter = 'a'; letter < 'f'; ++letter) {
        deep += std::string(60, letter);
        folders.push_back(deep);
        deep += '\\';
    }
    PathSpan again(batch);
    RunConvertBatch(again, "8", log, currentId, deep);
    EXPECT_EQ(log.lines, std::vector<std::string>{"song.txt -> Converted OK"});
    // Also the proof that the output landed in the deepest folder: the call fails if song.re is
    // not there.
    EXPECT_TRUE(::DeleteFileW(wide(deep + "song.re").c_str())) << ::GetLastError();
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        EXPECT_TRUE(::RemoveDirectoryW(wide(*folder).c_str())) << *folder;
    }

    PathSpan blocked(batch);
    try {
        // The folder asked for is "song.txt\out", but the error must name song.txt, the part that
        // is in the way. It leaves the batch as an exception instead of becoming a log line.
        RunConvertBatch(blocked, "9", log, currentId, dir / "song.txt\\out");
        ADD_FAILURE() << "a file in the way was taken as a folder";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Path(), dir / "song.txt");
        EXPECT_EQ(error.Reason(), "the name is taken by a file");
    }
}

TEST(WindowsAttributes, AReadOnlyHiddenSourceConvertsAndKeepsItsAttributes) {
    TempDir dir;
    const std::string source = dir / "song.txt";
    WriteFile(source, kTune);
    SetAttributes(source, kReadOnlyHidden | FILE_ATTRIBUTE_ARCHIVE);
    // Read back from the system, so the later comparison does not depend on which bits the file
    // system chose to keep.
    const std::uint32_t before = AttributesOf(source);

    ReadFailure failure;
    EXPECT_TRUE(ConvertRttlFile(source, 100, failure)) << Describe(failure);
    EXPECT_EQ(AttributesOf(source), before);
    EXPECT_EQ(ReadFile(source), ToBytes(kTune));
    EXPECT_FALSE(ReadFile(dir / "song.re").empty());
}

TEST(WindowsAttributes, AReadOnlyHiddenReFileIsStampedAndKeepsBothBits) {
    TempDir dir;
    const std::string path = dir / "song.re";
    const Bytes file = testing::ReFileOf(kTune, 100);
    WriteFile(path, file);
    SetAttributes(path, kReadOnlyHidden);
    const std::uint32_t before = AttributesOf(path);
    ASSERT_EQ(before & kReadOnlyHidden, kReadOnlyHidden);

    // Four different bytes, so that a wrong byte order would show in the file.
    StampReId(path, 0x01020304);
    Bytes expected = file;
    expected[0] = 1, expected[1] = 2, expected[2] = 3, expected[3] = 4;
    EXPECT_EQ(ReadFile(path), expected);
    // Windows refuses to open a read-only file for writing, so this also checks that the bit is
    // back in place after the stamp.
    EXPECT_EQ(AttributesOf(path), before);
}

// The counterpart of stamping, which does change a read-only file: here the conversion must fail
// and leave the old contents.
TEST(WindowsAttributes, AReadOnlyReFileIsNotReplacedByAConversion) {
    TempDir dir;
    WriteFile(dir / "song.txt", kTune);
    WriteFile(dir / "song.re", "old");
    SetAttributes(dir / "song.re", FILE_ATTRIBUTE_READONLY);
    ReadFailure failure;
    try {
        ConvertRttlFile(dir / "song.txt", 100, failure);
        FAIL() << "replaced a read-only RE file";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Reason(), SystemMessage(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(ReadFile(dir / "song.re"), ToBytes("old"));
    // No half-written or temporary file may stay behind after the refusal.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"song.re", "song.txt"}));
}

// A conversion over an earlier RE file keeps the attributes its owner gave it; a new RE file
// gets the folder's defaults.
TEST(WindowsAttributes, AReplacedReFileKeepsItsAttributes) {
    // Hidden and system files are the hard cases: CreateFileW with CREATE_ALWAYS is denied on them
    // unless it is given the same attributes. Read-only is absent because such a file is not
    // replaced at all.
    const std::uint32_t kinds[] = {
        FILE_ATTRIBUTE_HIDDEN,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
        FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN,
    };
    for (const std::uint32_t attributes : kinds) {
        TempDir dir;
        WriteFile(dir / "song.txt", kTune);
        WriteFile(dir / "song.re", "an earlier RE file");
        SetAttributes(dir / "song.re", attributes);
        ReadFailure failure;
        ASSERT_TRUE(ConvertRttlFile(dir / "song.txt", 100, failure)) << Describe(failure);
        // The archive bit is left out on both sides because Windows sets it by itself when a file
        // is written: a file that was just hidden may come back as hidden and archive.
        EXPECT_EQ(AttributesOf(dir / "song.re") & ~std::uint32_t{FILE_ATTRIBUTE_ARCHIVE},
                  attributes & ~std::uint32_t{FILE_ATTRIBUTE_ARCHIVE})
            << attributes;
        // Without this check, a conversion that left the old file alone would pass the attribute
        // test.
        EXPECT_NE(ReadFile(dir / "song.re"), ToBytes("an earlier RE file"));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"song.re", "song.txt"}));
    }
}

TEST(WindowsNames, NamesOutsideTheAnsiCodePageConvertAndStamp) {
    TempDir dir;
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the next letter, "e", is one. The name mixes two-byte and three-byte UTF-8 sequences.
    const std::string stem =
        "Lindenstra\xc3\x9f"
        "e \xd0\xb4\xd0\xbe\xd0\xbc \xe2\x99\xaa";
    const std::string source = dir / (stem + ".txt");
    WriteFile(source, kTune);

    ReadFailure failure;
    ASSERT_TRUE(ConvertRttlFile(source, 100, failure)) << Describe(failure);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{stem + ".re", stem + ".txt"}));
    StampReId(dir / (stem + ".re"), 9);
    const Bytes re = ReadFile(dir / (stem + ".re"));
    EXPECT_EQ(Bytes(re.begin(), re.begin() + 4), (Bytes{0, 0, 0, 9}));
}

TEST(WindowsErrors, CarryTheSystemsMessage) {
    TempDir dir;
    const std::string path = dir / "missing.txt";
    try {
        SourceFile source(path);
        FAIL() << "opened a missing file";
    } catch (const IoError& error) {
        EXPECT_EQ(error.Reason(), SystemMessage(ERROR_FILE_NOT_FOUND));
        // The reason must be the system's own text, without the line break that FormatMessage puts
        // at its end.
        EXPECT_EQ(error.Reason().find("Windows error"), std::string::npos) << error.Reason();
        EXPECT_NE(error.Reason().back(), '\n');
    }
}

TEST(WindowsErrors, APathThatIsNotUtf8IsRefused) {
    TempDir dir;
    const std::string folder = dir / "";
    // The byte 0xFF occurs nowhere in valid UTF-8. The folder part is valid, so the file name
    // alone causes the refusal.
    EXPECT_THROW(SourceFile source(folder + "bad\xff.txt"), IoError);
    EXPECT_THROW(OutputFile(folder + "bad\xff.re").Replace(ToBytes("x")), IoError);
    // The refused write must not have created a file under some substitute name.
    EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tunewright
