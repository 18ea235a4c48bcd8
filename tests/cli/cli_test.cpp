// tunewright-cli run as a shell runs it: its output, exit codes and files.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ChildResult;
using testing::ReadFile;
using testing::TempDir;
using testing::ToBytes;
using testing::WriteFile;

constexpr std::string_view kGoodTune = "Test:d=4,o=5,b=120:c,d,e,f";
constexpr std::string_view kBadTune = "abc:d=4,o=5,b=100:";

class Cli : public ::testing::Test {
protected:
    ChildResult Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {TUNEWRIGHT_CLI};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testing::RunChild(argv, {.workingDirectory = dir_.Path().string()});
    }

    Bytes IdentifierOf(const std::string& name) {
        const Bytes bytes = ReadFile(dir_ / name);
        return {bytes.begin(), bytes.begin() + 4};
    }

    TempDir dir_;
};

TEST_F(Cli, ConvertPrintsOneLinePerFileAndReasonsOnStandardError) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    WriteFile(dir_ / "b.txt", kBadTune);
    WriteFile(dir_ / "c.txt", kGoodTune);

    const ChildResult result = Run({"convert", "a.txt", dir_ / "b.txt", "./c.txt"});

    EXPECT_EQ(result.out,
              "a.txt -> Converted OK\n"
              "b.txt -> Convertion FAILED\n"
              "c.txt -> Converted OK\n");
    EXPECT_EQ(result.err, "b.txt: the file ends right after the tempo at byte 18\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(IdentifierOf("a.re"), (Bytes{0, 0, 0, 100}));
    EXPECT_EQ(IdentifierOf("c.re"), (Bytes{0, 0, 0, 101}));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b.re"));
}

TEST_F(Cli, FirstIdIsTakenInEveryWrittenForm) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    const struct {
        std::vector<std::string> arguments;
        Bytes identifier;
    } cases[] = {
        {{"convert", "a.txt"}, {0, 0, 0, 100}},
        {{"convert", "--first-id", "7", "a.txt"}, {0, 0, 0, 7}},
        {{"convert", "--first-id=-3", "a.txt"}, {0xFF, 0xFF, 0xFF, 0xFD}},
        {{"convert", "--first-id", "-2147483648", "a.txt"}, {0x80, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const ChildResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "a.txt -> Converted OK\n");
        EXPECT_EQ(IdentifierOf("a.re"), c.identifier) << c.arguments[1];
    }
}

TEST_F(Cli, StampNumbersFilesInTheOrderGiven) {
    for (const char* name : {"x.txt", "y.txt", "z.txt"}) {
        WriteFile(dir_ / name, kGoodTune);
    }
    ASSERT_EQ(Run({"convert", "x.txt", "y.txt", "z.txt"}).exitCode, 0);
    const Bytes y = ReadFile(dir_ / "y.re");
    const ChildResult result = Run({"stamp", "--first-id", "5", "z.re", "x.re", "y.re"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "z.re -> OK\nx.re -> OK\ny.re -> OK\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(IdentifierOf("z.re"), (Bytes{0, 0, 0, 5}));
    EXPECT_EQ(IdentifierOf("x.re"), (Bytes{0, 0, 0, 6}));
    EXPECT_EQ(IdentifierOf("y.re"), (Bytes{0, 0, 0, 7}));
    const Bytes stamped = ReadFile(dir_ / "y.re");
    EXPECT_EQ(Bytes(stamped.begin() + 4, stamped.end()), Bytes(y.begin() + 4, y.end()));
}

// `stamp *` in a folder of sources: the first file that is not an RE file stops the batch with
// status 3 and a message naming it as given, and it keeps every byte.
TEST_F(Cli, StampStopsAtAFileThatIsNotAnReFile) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    ASSERT_EQ(Run({"convert", "a.txt"}).exitCode, 0);
    const ChildResult result = Run({"stamp", "--first-id", "5", "a.re", "./a.txt", "a.re"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "a.re -> OK\n");
    EXPECT_EQ(result.err,
              "tunewright-cli: ./a.txt: not an RE file: its length field says 979647796 but it "
              "holds 26 bytes\n");
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), ToBytes(kGoodTune));
    EXPECT_EQ(IdentifierOf("a.re"), (Bytes{0, 0, 0, 5}));
}

TEST_F(Cli, UsageErrorsExitWithTwoAndTouchNothing) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    const struct {
        std::vector<std::string> arguments;
        std::string err;  // a part of standard error
    } cases[] = {
        {{"convert", "--first-id", "abc", "a.txt"}, "'abc' is not a valid integer value\n"},
        {{"stamp", "--first-id", "2147483648", "a.txt"},
         "'2147483648' is not a valid integer value\n"},
        {{"convert", "--first-id", "", "a.txt"}, "'' is not a valid integer value\n"},
        {{"convert"}, "files is required"},
        {{}, "A subcommand is required"},
        {{"renumber", "a.txt"}, "A subcommand is required"},
        {{"convert", "--frist-id", "1", "a.txt"}, "--frist-id"},
    };
    for (const auto& c : cases) {
        const ChildResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.txt"}));
}

TEST_F(Cli, FileSystemErrorStopsTheBatchWithExitThree) {
    WriteFile(dir_ / "a.txt", kGoodTune);
    WriteFile(dir_ / "c.txt", kGoodTune);

    const ChildResult result = Run({"convert", "a.txt", "missing.txt", "c.txt"});

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "a.txt -> Converted OK\n");
    EXPECT_EQ(result.err, "tunewright-cli: cannot open missing.txt: No such file or directory\n");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.re", "a.txt", "c.txt"}));
}

TEST_F(Cli, HelpAndVersion) {
    const ChildResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("convert"), std::string::npos);
    EXPECT_NE(help.out.find("stamp"), std::string::npos);

    const ChildResult convertHelp = Run({"convert", "--help"});
    EXPECT_EQ(convertHelp.exitCode, 0);
    EXPECT_NE(convertHelp.out.find("--first-id"), std::string::npos);

    const ChildResult version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tunewright-cli 1.0b\n");
}

}  // namespace
}  // namespace tunewright
