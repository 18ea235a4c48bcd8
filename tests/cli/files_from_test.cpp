// tunewright-cli with paths read from a list file or from standard input: the same lines, the
// same identifiers and the same exit codes as with the paths given as arguments.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/run_cli.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::IdentifierOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr std::string_view kGood1 = "One:d=4,o=5,b=120:c,d,e,f\n";
constexpr std::string_view kBad = "Bad:d=4,o=5,b=120:3c\n";
constexpr std::string_view kGood2 = "Two:d=8,o=6,b=100:c,p,g\n";

using Outcome = testing::ChildResult;

using testing::RunCli;

class FilesFrom : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_ / "a.txt", kGood1);
        WriteFile(dir_ / "b.txt", kBad);
        WriteFile(dir_ / "c.txt", kGood2);
    }

    void RemoveOutputs() {
        for (const char* name : {"a.re", "b.re", "c.re"}) {
            ::unlink((dir_ / name).c_str());
        }
    }

    TempDir dir_;
};

constexpr std::string_view kBatchLog =
    "a.txt -> Converted OK\n"
    "b.txt -> Convertion FAILED\n"
    "c.txt -> Converted OK\n";

// The list's forms all give the batch that the arguments give: blank lines skipped, CR LF line
// ends and a missing last line end read as plain lines, absolute and relative paths alike.
TEST_F(FilesFrom, ListGivesTheSameBatchAsArguments) {
    const Outcome byArguments = RunCli(
        dir_, {"convert", "--first-id", "100", dir_ / "a.txt", dir_ / "b.txt", dir_ / "c.txt"});
    ASSERT_EQ(byArguments.exitCode, 1) << byArguments.err;
    EXPECT_EQ(byArguments.out, kBatchLog);
    const Bytes expectedA = ReadFile(dir_ / "a.re");
    const Bytes expectedC = ReadFile(dir_ / "c.re");

    struct ListCase {
        const char* label;
        std::string list;
        bool fromStdin;
        std::string err;  // the reason names b.txt as the list gives it
    };
    const std::string reason =
        ": '3' is neither a duration (1, 2, 4, 8, 16, 32) nor an octave (4 to 8) at byte 18\n";
    const ListCase cases[] = {
        {"plain file", dir_ / "a.txt\n" + dir_ / "b.txt\n" + dir_ / "c.txt\n", false,
         byArguments.err},
        {"crlf, blank lines, no last newline", "\r\na.txt\r\n\r\n\nb.txt\r\nc.txt", false,
         "b.txt" + reason},
        {"standard input", "a.txt\n./b.txt\n" + dir_ / "c.txt\n", true, "./b.txt" + reason},
    };
    for (const ListCase& listCase : cases) {
        SCOPED_TRACE(listCase.label);
        RemoveOutputs();
        std::vector<std::string> arguments = {"convert", "--first-id", "100", "--files-from"};
        if (listCase.fromStdin) {
            arguments.push_back("-");
        } else {
            WriteFile(dir_ / "list", listCase.list);
            arguments.push_back(dir_ / "list");
        }
        const Outcome outcome =
            RunCli(dir_, arguments, {.input = listCase.fromStdin ? listCase.list : ""});
        EXPECT_EQ(outcome.exitCode, byArguments.exitCode) << outcome.err;
        EXPECT_EQ(outcome.out, byArguments.out);
        EXPECT_EQ(outcome.err, listCase.err);
        EXPECT_EQ(ReadFile(dir_ / "a.re"), expectedA);
        EXPECT_EQ(ReadFile(dir_ / "c.re"), expectedC);
        EXPECT_NE(::access((dir_ / "b.re").c_str(), F_OK), 0);
    }
}

TEST_F(FilesFrom, ArgumentsComeFirstAndNumberingRunsOn) {
    WriteFile(dir_ / "list", "c.txt\na.txt\n");
    const Outcome outcome =
        RunCli(dir_, {"convert", "--first-id", "-1", "--files-from", "list", "b.txt", "a.txt"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_EQ(outcome.out,
              "b.txt -> Convertion FAILED\n"
              "a.txt -> Converted OK\n"
              "c.txt -> Converted OK\n"
              "a.txt -> Converted OK\n");
    EXPECT_EQ(IdentifierOf(dir_ / "c.re"), 0);
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 1);  // written again, after c.txt
}

TEST_F(FilesFrom, FaultStopsTheListAtThatFile) {
    WriteFile(dir_ / "list", "a.txt\nmissing.txt\nc.txt\n");
    const Outcome outcome = RunCli(dir_, {"convert", "--files-from", "list"});
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.out, "a.txt -> Converted OK\n");
    EXPECT_NE(outcome.err.find("missing.txt"), std::string::npos) << outcome.err;
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 100);
    EXPECT_NE(::access((dir_ / "c.re").c_str(), F_OK), 0);
}

TEST_F(FilesFrom, StampTakesTheListInOrder) {
    ASSERT_EQ(RunCli(dir_, {"convert", "a.txt", "c.txt"}).exitCode, 0);
    const Outcome outcome =
        RunCli(dir_, {"stamp", "--first-id", "5", "--files-from", "-"}, {.input = "c.re\na.re\n"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "c.re -> OK\na.re -> OK\n");
    EXPECT_EQ(IdentifierOf(dir_ / "c.re"), 5);
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 6);
}

// --null (-0) reads the list as find -print0 writes it: a name may hold a newline, and the log
// shows it escaped on one line.
TEST_F(FilesFrom, NulSeparatedList) {
    WriteFile(dir_ / "x\nb.txt", kGood2);
    const std::string list("a.txt\0x\nb.txt\0\0c.txt", 20);
    for (const char* option : {"--null", "-0"}) {
        RemoveOutputs();
        const Outcome outcome =
            RunCli(dir_, {"convert", option, "--files-from", "-"}, {.input = list});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out,
                  "a.txt -> Converted OK\n"
                  "x\\nb.txt -> Converted OK\n"
                  "c.txt -> Converted OK\n");
        EXPECT_EQ(IdentifierOf(dir_ / "x\nb.re"), 101);
        EXPECT_EQ(IdentifierOf(dir_ / "c.re"), 102);
    }
}

// A list that cannot be a list of paths stops the batch where it goes wrong, naming the list and
// the line: a NUL byte in a line list (the list of find -print0 without --null), and a line
// longer than any path, which is neither echoed nor kept.
TEST_F(FilesFrom, BrokenListStopsTheBatchAtItsLine) {
    const std::string longLine(3 * 1024 * 1024, 'x');
    const struct {
        const char* label;
        std::string list;
        std::string err;
    } cases[] = {
        {"NUL in a line", std::string("a.txt\nc.txt\0x\nb.txt\n", 20),
         "tunewright-cli: list: line 2 holds a NUL byte (a list of NUL-separated paths needs "
         "--null)\n"},
        {"long line", "a.txt\n\n" + longLine + "\nc.txt\n",
         "tunewright-cli: list: line 3 is longer than the path limit of 4096 bytes\n"},
        {"long last line", "a.txt\n" + std::string(4097, 'y'),
         "tunewright-cli: list: line 2 is longer than the path limit of 4096 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveOutputs();
        WriteFile(dir_ / "list", c.list);
        const Outcome outcome = RunCli(dir_, {"convert", "--files-from", "list"});
        EXPECT_EQ(outcome.exitCode, 3);
        EXPECT_EQ(outcome.out, "a.txt -> Converted OK\n");
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_NE(::access((dir_ / "c.re").c_str(), F_OK), 0);
    }

    // A line as long as the limit, CR LF ended, is still read and handed to the system, which
    // has the last word: the folder part opens, and the file is reached through it.
    RemoveOutputs();
    const std::string longest = "./" + std::string(4089, '/') + "a.txt";
    ASSERT_EQ(longest.size(), 4096u);
    WriteFile(dir_ / "list", longest + "\r\n");
    const Outcome fits = RunCli(dir_, {"convert", "--files-from", "list"});
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
    EXPECT_EQ(fits.out, "a.txt -> Converted OK\n");
}

}  // namespace
}  // namespace tunewright
