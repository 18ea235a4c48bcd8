// tunewright-cli split: a collection of tunes, one a line, into one source file per tune,
// never over an existing file, and its printed paths piped into convert.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/on_terminal.h"
#include "cli/run_cli.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::IdentifierOf;
using testing::ReadFile;
using testing::TempDir;
using testing::ToBytes;
using testing::WriteFile;

using testing::RunCli;

std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Each line becomes a file named after its title, kept byte for byte with its own line end,
// whatever mix of LF and CR LF the collection holds; blank lines are passed over.
TEST(Split, OneFilePerTuneNamedAfterItsTitle) {
    struct Tune {
        std::string line;
        std::string fileName;
    };
    const Tune tunes[] = {
        {"Entertainer:d=4,o=5,b=140:8d,8d#,8e,c6\n", "Entertainer.txt"},
        {"Take On Me (a-ha):d=8,o=5,b=160:f#,f#\r\n", "Take On Me a-ha.txt"},
        {"Fur_Elise/Beethoven!:d=8,o=5,b=125:32p,e6\n", "Fur_EliseBeethoven.txt"},
        {"  spaced  :d=4,o=5,b=100:c\n", "spaced.txt"},
        {"\xC3\xA9t\xC3\xA9:d=4,o=5,b=100:c\n", "t.txt"},
        {"***:d=4,o=5,b=100:c\r\n", "tune.txt"},
        {":d=4,o=5,b=100:d\n", "tune-2.txt"},
        {"nul:d=4,o=5,b=100:c\n", "nul_.txt"},
        {"../../etc/passwd:d=4,o=5,b=100:c\n", "etcpasswd.txt"},
        {std::string(50, 'x') + "yz:d=4,o=5,b=100:c\n", std::string(40, 'x') + ".txt"},
        {"Entertainer:d=4,o=5,b=100:e", "Entertainer-2.txt"},  // the last line, no line end
    };
    std::string collection = "\n";
    std::string expectedOut;
    for (const Tune& tune : tunes) {
        collection += tune.line;
        if (tune.fileName == "tune.txt") {
            collection += "\r\n";  // a blank line between two tunes
        }
        expectedOut += "out/" + tune.fileName + "\n";
    }
    TempDir dir;
    WriteFile(dir / "c.txt", collection);
    std::filesystem::create_directory(dir.Path() / "out");

    const testing::ChildResult result = RunCli(dir, {"split", "c.txt", "--into", "out"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expectedOut);
    for (const Tune& tune : tunes) {
        EXPECT_EQ(Text(ReadFile(dir / ("out/" + tune.fileName))), tune.line) << tune.fileName;
    }
    const auto written = std::distance(std::filesystem::directory_iterator(dir.Path() / "out"),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(static_cast<std::size_t>(written), std::size(tunes));
}

// An existing file is never written over: the tune takes the next free number, and a second
// split of the same collection writes a second set beside the first.
TEST(Split, NeverOverwritesAndNumbersPastExistingFiles) {
    TempDir dir;
    WriteFile(dir / "c.txt", "Song:d=4,o=5,b=100:c\nSong:d=4,o=5,b=100:d\n");
    WriteFile(dir / "Song.txt", "mine");
    WriteFile(dir / "Song-3.txt", "mine too");

    testing::ChildResult result = RunCli(dir, {"split", dir / "c.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, dir / "Song-2.txt\n" + dir / "Song-4.txt\n");
    EXPECT_EQ(Text(ReadFile(dir / "Song.txt")), "mine");
    EXPECT_EQ(Text(ReadFile(dir / "Song-3.txt")), "mine too");
    EXPECT_EQ(Text(ReadFile(dir / "Song-2.txt")), "Song:d=4,o=5,b=100:c\n");
    EXPECT_EQ(Text(ReadFile(dir / "Song-4.txt")), "Song:d=4,o=5,b=100:d\n");

    result = RunCli(dir, {"split", "c.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Song-5.txt\nSong-6.txt\n");
}

// Split remembers the next number of a bounded number of repeated titles (4,096); past them it
// forgets, and a title forgotten still gets the next free number, not a name taken.
TEST(Split, RepeatedTitlesPastTheRememberedOnesKeepTheirNumbers) {
    TempDir dir;
    std::string collection = "A:d=4,o=5,b=100:c\nA:d=4,o=5,b=100:d\n";
    std::string expected = "A.txt\nA-2.txt\n";
    for (int i = 0; i < 4096; ++i) {
        const std::string title = "T" + std::to_string(i);
        collection += title + ":d=4,o=5,b=100:c\n" + title + ":d=4,o=5,b=100:d\n";
        expected += title + ".txt\n" + title + "-2.txt\n";
    }
    collection += "A:d=4,o=5,b=100:e\nT4095:d=4,o=5,b=100:e\n";
    expected += "A-3.txt\nT4095-3.txt\n";
    WriteFile(dir / "c.txt", collection);

    const testing::ChildResult result = RunCli(dir, {"split", "c.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(Text(ReadFile(dir / "A-3.txt")), "A:d=4,o=5,b=100:e\n");
}

// A dangling link of a tune's name is a name that is taken: split neither follows it nor
// creates the file it points to.
TEST(Split, DanglingLinkIsNotFollowed) {
    TempDir dir;
    WriteFile(dir / "c.txt", "Link:d=4,o=5,b=100:c\n");
    std::filesystem::create_symlink(dir / "elsewhere.txt", dir.Path() / "Link.txt");

    const testing::ChildResult result = RunCli(dir, {"split", "c.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Link-2.txt\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.txt"));
}

// A line that is not a tune is named on standard error and skipped; the others are written and
// the exit code says that something was left out.
TEST(Split, LineWithoutColonIsSkippedWithAMessage) {
    TempDir dir;
    WriteFile(dir / "c.txt", "A:d=4,o=5,b=100:c\nno tune here\r\nB:d=4,o=5,b=100:d\n");
    const testing::ChildResult result = RunCli(dir, {"split", "c.txt"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "A.txt\nB.txt\n");
    EXPECT_EQ(result.err, "c.txt: line 2 has no ':' after a title and is skipped\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "no tune here.txt"));
}

// Faults of the file system stop the command with exit code 3 and a message naming the file.
TEST(Split, FileSystemFaultsStopWithExitThree) {
    TempDir dir;
    WriteFile(dir / "c.txt", "A:d=4,o=5,b=100:c\n");
    testing::ChildResult result = RunCli(dir, {"split", "missing.txt"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("missing.txt"), std::string::npos) << result.err;

    result = RunCli(dir, {"split", "c.txt", "--into", "c.txt/tunes"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err,
              "tunewright-cli: cannot create folder c.txt: the name is taken by a regular file\n");
    EXPECT_EQ(result.out, "");
}

// A missing --into folder is made, with its parents, as mkdir -p makes them: 0777 less the
// umask. A link in the part that exists is followed as the path says; a link where a folder is
// to be made is not, even one that leads nowhere and would make the folder elsewhere. Nothing is
// made for a collection that cannot be read.
TEST(Split, IntoMakesTheMissingFolders) {
    TempDir dir;
    WriteFile(dir / "c.txt", "A:d=4,o=5,b=100:c\nB:d=4,o=5,b=100:d\n");
    std::filesystem::create_directory(dir.Path() / "real");
    std::filesystem::create_directory_symlink("real", dir.Path() / "linked");
    std::filesystem::create_symlink("elsewhere", dir.Path() / "dangling");

    const mode_t umask = ::umask(027);
    testing::ChildResult result = RunCli(dir, {"split", "c.txt", "--into", "tunes/a//b/"});
    const testing::ChildResult throughLink =
        RunCli(dir, {"split", "c.txt", "--into", "linked/new"});
    ::umask(umask);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "tunes/a//b/A.txt\ntunes/a//b/B.txt\n");
    for (const char* folder : {"tunes", "tunes/a", "tunes/a/b"}) {
        EXPECT_TRUE(std::filesystem::is_directory(dir / folder)) << folder;
        EXPECT_EQ(testing::PermissionsOf(dir / folder), 0750u) << folder;
    }
    EXPECT_EQ(Text(ReadFile(dir / "tunes/a/b/B.txt")), "B:d=4,o=5,b=100:d\n");
    EXPECT_EQ(throughLink.exitCode, 0) << throughLink.err;
    EXPECT_EQ(Text(ReadFile(dir / "real/new/A.txt")), "A:d=4,o=5,b=100:c\n");

    result = RunCli(dir, {"split", "c.txt", "--into", "dangling/tunes"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "tunewright-cli: cannot create folder dangling: the name is taken by a symbolic "
              "link, and no link is followed in the folders being made\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

    result = RunCli(dir, {"split", "missing.txt", "--into", "never/made"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "never"));

    // The README's own pipe, into a folder that is not there yet.
    result = RunCli(dir, {"split", "c.txt", "--into", "fresh"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const testing::ChildResult convert =
        RunCli(dir, {"convert", "--first-id", "5", "--files-from", "-"}, {.input = result.out});
    EXPECT_EQ(convert.exitCode, 0) << convert.err;
    EXPECT_EQ(convert.out, "A.txt -> Converted OK\nB.txt -> Converted OK\n");
    EXPECT_EQ(IdentifierOf(dir / "fresh/B.re"), 6);
}

// The paths printed by split are what convert --files-from - takes: a collection converts into
// one RE file per tune, numbered in the collection's order.
TEST(Split, PipedIntoConvertConvertsTheCollection) {
    TempDir dir;
    WriteFile(dir / "c.txt",
              "One:d=4,o=5,b=120:c,d\r\nBad:d=4,o=5,b=120:3c\r\nTwo:d=8,o=6,b=100:c,p,g\r\n");
    const testing::ChildResult split = RunCli(dir, {"split", "c.txt"});
    ASSERT_EQ(split.exitCode, 0) << split.err;

    const testing::ChildResult convert =
        RunCli(dir, {"convert", "--first-id", "7", "--files-from", "-"}, {.input = split.out});
    EXPECT_EQ(convert.exitCode, 1);
    EXPECT_EQ(convert.out,
              "One.txt -> Converted OK\nBad.txt -> Convertion FAILED\nTwo.txt -> Converted OK\n");
    EXPECT_EQ(IdentifierOf(dir / "One.re"), 7);
    EXPECT_EQ(IdentifierOf(dir / "Two.re"), 8);
    // Converting the tune's own file gives what converting the tune alone gives.
    WriteFile(dir / "alone.txt", "Two:d=8,o=6,b=100:c,p,g\r\n");
    ASSERT_EQ(RunCli(dir, {"convert", "--first-id", "8", "alone.txt"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "Two.re"), ReadFile(dir / "alone.re"));
}

// Names that scripts read back. On a pipe the paths are raw; a folder with a newline would split
// a path in two there, so without --null split refuses before writing anything; with --null the
// paths end in NUL bytes and convert --null --files-from - reads them whole.
TEST(Split, PathsWithANewlineNeedNull) {
    TempDir dir;
    const std::string folder = "new\nline\tfolder";
    std::filesystem::create_directory(dir.Path() / folder);
    WriteFile(dir / (folder + "/c.txt"), "One:d=4,o=5,b=120:c\nTwo:d=4,o=5,b=120:d\n");

    testing::ChildResult result = RunCli(dir, {"split", folder + "/c.txt"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "tunewright-cli: the paths written would hold a newline (new\\nline\\tfolder/), "
              "which would split them in a list of lines; use --null (-0) to print them "
              "NUL-separated\nTry 'tunewright-cli --help'.\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{folder}));

    for (const char* option : {"--null", "-0"}) {
        result = RunCli(dir, {"split", option, folder + "/c.txt"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string expected = folder + "/One" + (option[1] == '0' ? "-2" : "") + ".txt" +
                                     std::string(1, '\0') + folder + "/Two" +
                                     (option[1] == '0' ? "-2" : "") + ".txt" + std::string(1, '\0');
        EXPECT_EQ(result.out, expected);
    }
    const testing::ChildResult converted =
        RunCli(dir, {"convert", "--null", "--files-from", "-"}, {.input = result.out});
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.out, "One-2.txt -> Converted OK\nTwo-2.txt -> Converted OK\n");
    EXPECT_TRUE(std::filesystem::exists(dir / (folder + "/Two-2.re")));
}

// On a terminal, where a person reads them, the paths show their control characters as C
// escapes, as ls does, and a newline in them is no reason to refuse.
TEST(Split, PathsOnATerminalShowControlCharactersEscaped) {
    TempDir dir;
    const std::string folder = "new\nline\x1b[31m";
    std::filesystem::create_directory(dir.Path() / folder);
    WriteFile(dir / "c.txt", "One:d=4,o=5,b=120:c\n");
    const testing::TerminalRun run =
        testing::RunCliOnTerminal(dir, {"--terminal-out"}, {"split", "c.txt", "--into", folder});
    EXPECT_EQ(run.result.exitCode, 0) << run.terminal;
    // The terminal turns each line end into CR LF; the count follows on standard error.
    EXPECT_EQ(run.terminal, "new\\nline\\x1b[31m/One.txt\r\n1 split\r\n");
    EXPECT_EQ(Text(ReadFile(dir / (folder + "/One.txt"))), "One:d=4,o=5,b=120:c\n");
}

// The collection is read as a stream: a line longer than any tune is skipped with a message
// and never held whole, and memory stays flat for a collection of any size.
TEST(Split, ReadsTheCollectionAsAStream) {
    TempDir dir;
    WriteFile(dir / "small.txt", "A:d=4,o=5,b=100:c\n");
    {
        std::ofstream out(dir / "big.txt", std::ios::binary);
        out << "A:d=4,o=5,b=100:c\n";
        const std::string blanks(1 << 20, '\n');
        for (int i = 0; i < 12; ++i) {
            out << blanks;  // 12 MiB of blank lines
        }
        out << "Long:d=4,o=5,b=100:";
        const std::string notes(1 << 20, ',');
        for (int i = 0; i < 8; ++i) {
            out << notes;  // one line of 8 MiB
        }
        out << "c\nB:d=4,o=5,b=100:d\n";
    }
    const testing::ChildResult small = RunCli(dir, {"split", "small.txt"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    const testing::ChildResult result = RunCli(dir, {"split", "big.txt"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "A-2.txt\nB.txt\n");
    EXPECT_EQ(result.err, "big.txt: line " + std::to_string(2 + 12 * (1 << 20)) +
                              " is longer than 1048576 bytes and is skipped\n");
    EXPECT_LT(result.peakRssKib, small.peakRssKib + 8 * 1024)
        << "a small collection peaks at " << small.peakRssKib << " KiB";
    EXPECT_EQ(Text(ReadFile(dir / "B.txt")), "B:d=4,o=5,b=100:d\n");
}

}  // namespace
}  // namespace tunewright
