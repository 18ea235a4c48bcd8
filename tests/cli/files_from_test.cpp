// tunewright-cli with paths read from a list file or from standard input: the same lines, the
// same identifiers and the same exit codes as with the paths given as arguments.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_files.h"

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

Outcome RunCli(const TempDir& dir, const std::vector<std::string>& arguments,
               const std::string& input = {}) {
    std::vector<std::string> argv = {TUNEWRIGHT_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing::RunChild(argv, {.workingDirectory = dir.Path().string(), .input = input});
}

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
    };
    const ListCase cases[] = {
        {"plain file", dir_ / "a.txt\n" + dir_ / "b.txt\n" + dir_ / "c.txt\n", false},
        {"crlf, blank lines, no last newline", "\r\na.txt\r\n\r\n\nb.txt\r\nc.txt", false},
        {"standard input", "a.txt\nb.txt\n" + dir_ / "c.txt\n", true},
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
        const Outcome outcome = RunCli(dir_, arguments, listCase.fromStdin ? listCase.list : "");
        EXPECT_EQ(outcome.exitCode, byArguments.exitCode) << outcome.err;
        EXPECT_EQ(outcome.out, byArguments.out);
        EXPECT_EQ(outcome.err, byArguments.err);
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
        RunCli(dir_, {"stamp", "--first-id", "5", "--files-from", "-"}, "c.re\na.re\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "c.re -> OK\na.re -> OK\n");
    EXPECT_EQ(IdentifierOf(dir_ / "c.re"), 5);
    EXPECT_EQ(IdentifierOf(dir_ / "a.re"), 6);
}

// Without any path, or with a list that cannot be opened, nothing runs and nothing is printed on
// standard output.
TEST_F(FilesFrom, UsageErrors) {
    const std::vector<std::string> cases[] = {
        {"convert"},
        {"stamp", "--first-id", "3"},
        {"convert", "--files-from", "no-such-list"},
        {"stamp", "--files-from"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        const Outcome outcome = RunCli(dir_, arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err, "");
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

}  // namespace
}  // namespace tunewright
