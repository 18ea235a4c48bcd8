/*
 * StampReId is run on real files in temporary directories, and its effect is read back from disk.
 * A good file must change in its first four bytes alone, with the old identifier as the return
 * value; a file of another kind must raise NotReFileError and a missing one IoError. Permissions
 * are compared as well as bytes, because stamping also has to work on read-only files and leave
 * them read-only.
 */
#include "re/stamp_re_id.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "support/re_files.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::PermissionsOf;
using testing::ReadFile;
using testing::ReFileOf;
using testing::SetPermissions;
using testing::TempDir;
using testing::ToBytes;
using testing::WriteFile;

// Real RE files of each fill: names of 0 to 3 bytes give 4, 3, 2 and 1 bytes FF at the end.
const char* const kTunes[] = {
    ":d=4,o=5,b=120:c,d,e\n",
    "A:d=4,o=5,b=120:c,d,e\n",
    "Ab:d=4,o=5,b=120:c,d,e\n",
    "Abc:d=4,o=5,b=120:c,d,e\n",
    "Twelve chars:d=16,o=6,b=200:c,c#,d,d#,e,f,f#,g,g#,a,a#,b,p,c7\n",
};

// Each file starts with identifier 100. In two's complement -7 is FF FF FF F9, hence the four
// expected bytes, and the second stamp has to return -7, which shows that the stored value is read
// back with its sign.
TEST(StampReId, ReplacesOnlyTheIdentifierOfEveryKindOfReFile) {
    for (const char* tune : kTunes) {
        TempDir dir;
        const std::string path = dir / "x.re";
        const Bytes file = ReFileOf(tune, 100);
        WriteFile(path, file);

        EXPECT_EQ(StampReId(path, -7), 100) << "the identifier it held before, " << tune;

        Bytes expected = file;
        expected[0] = 0xFF, expected[1] = 0xFF, expected[2] = 0xFF, expected[3] = 0xF9;
        EXPECT_EQ(ReadFile(path), expected) << tune;
        EXPECT_EQ(StampReId(path, 3), -7) << tune;
    }
}

struct NotReCase {
    const char* label;
    Bytes bytes;
    std::string reason;
};

// Takes the bytes by value, so the file they come from stays intact for the next case; at() throws
// if the offset lies outside it.
Bytes Changed(Bytes bytes, std::size_t offset, std::uint8_t value) {
    bytes.at(offset) = value;
    return bytes;
}

// Anything that is not an RE file is refused before a byte of it is written, with a reason that
// names what is wrong, and keeps its bytes and its permissions.
TEST(StampReId, RefusesWhatIsNotAnReFileAndLeavesItUntouched) {
    const Bytes re = ReFileOf("Song:d=4,o=5,b=120:c,d,e,f,g\n", 100);  // 40 bytes, name at 17..20
    const std::string size = std::to_string(re.size());
    // Each damaged copy differs in one respect, so the reason shows which check caught it. In the
    // text, bytes 4 to 7 are ":d=4", or 3A 64 3D 34, which read as a big-endian number give
    // 979647796. The shortened copy keeps its old length field, which then disagrees with its
    // size. The offsets 23 and 27 depend on the four-byte name "Song" and move if the title
    // changes.
    const NotReCase cases[] = {
        {"a text", ToBytes("Song:d=4,o=5,b=120:c,d,e,f,g\nA second line of the text file.\n"),
         "its length field says 979647796 but it holds 61 bytes"},
        {"an empty file", {}, "it holds 0 bytes, too few for an RE file's head"},
        {"two bytes", {0x00, 0x01}, "it holds 2 bytes, too few for an RE file's head"},
        {"an RE file cut short", Bytes(re.begin(), re.end() - 4),
         "its length field says " + size + " but it holds " + std::to_string(re.size() - 4) +
             " bytes"},
        {"a changed length field", Changed(re, 7, 0x44),
         "its length field says 68 but it holds " + size + " bytes"},
        {"a changed byte after the code", Changed(re, 13, 0x01),
         "the four bytes after the code are not zero"},
        {"a changed name length", Changed(re, 16, 14),
         "the name's length byte says 14 where 1 to 13 (the name's length plus one) belong"},
        {"a changed head end", Changed(re, 23, 0xFD), "the head does not end with 00 02 FC 09"},
        {"a changed first mark", Changed(re, 27, 0xFE),
         "the note stream does not start with the mark 0A 01"},
        {"a changed closing", Changed(re, re.size() - 3, 0x0C),
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes "
         "FF"},
    };
    for (const NotReCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir / "copy.txt";
        WriteFile(path, c.bytes);
        // Read-only from the start, so a refusal that loosened the permissions and did not restore
        // them would show up below.
        SetPermissions(path, 0444);
        try {
            StampReId(path, 7);
            // Unlike FAIL, this does not leave the test, so the bytes and permissions are still
            // compared after a wrong stamp.
            ADD_FAILURE() << "stamped";
        } catch (const NotReFileError& error) {
            EXPECT_EQ(error.Path(), path);
            EXPECT_EQ(error.Reason(), c.reason);
            EXPECT_EQ(error.what(), path + ": not an RE file: " + c.reason);
        }
        EXPECT_EQ(ReadFile(path), c.bytes);
        EXPECT_EQ(PermissionsOf(path), 0444u);
    }
}

TEST(StampReId, ReadOnlyFileIsStampedAndStaysReadOnly) {
    TempDir dir;
#ifdef _WIN32
    // Windows keeps just a read-only attribute, so finer modes could not be read back there.
    const unsigned kinds[] = {0444u, 0666u};  // read-only or not
#else
    const unsigned kinds[] = {0444u, 0440u, 0400u, 0644u, 0600u};
#endif
    const Bytes file = ReFileOf("Tune:d=4,o=5,b=120:c\n", 100);
    for (const unsigned permissions : kinds) {
        const std::string path = dir / "x.re";
        WriteFile(path, file);
        SetPermissions(path, permissions);
        StampReId(path, 1);
        EXPECT_EQ(PermissionsOf(path), permissions);
        EXPECT_EQ(testing::IdentifierOf(path), 1);
        const Bytes after = ReadFile(path);
        // Everything after the four identifier bytes must match the original file.
        EXPECT_EQ(Bytes(after.begin() + 4, after.end()), Bytes(file.begin() + 4, file.end()));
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
        // Built from Reason() because the system's wording differs between platforms; the exact
        // text is checked below for the others.
        EXPECT_EQ(error.what(), "cannot open " + path + ": " + error.Reason());
#ifndef _WIN32
        EXPECT_EQ(error.Reason(), "No such file or directory");
#endif
    }
    // Opening with a mode that creates files would leave an empty gone.re here.
    EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tunewright
