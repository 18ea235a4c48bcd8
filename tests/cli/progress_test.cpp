// The progress line of convert and stamp: on standard error when it is a terminal and the batch
// has run for more than a second, rewritten in place and erased at the end; never on a pipe, and
// not with --no-progress. Standard output is the same log in every case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/on_terminal.h"

namespace tunewright {
namespace {

using testing::RunCliOnTerminal;
using testing::TempDir;
using testing::TerminalRun;
using testing::WriteFile;

constexpr std::string_view kGoodTune = "Test:d=4,o=5,b=120:c,d,e,f";

// The bytes that leave a terminal line blank again: back to its start, spaces over the text,
// and back to its start.
std::string Erasure(std::size_t length) {
    return "\r" + std::string(length, ' ') + "\r";
}

// Enough tunes that their log lines fill a pipe that nobody reads, so that the batch waits on
// it for as long as the reader holds back. The hold starts at the first line, after the batch's
// clock has started: a little over a second leaves the batch past its first second when the
// pipe is read, however slowly the program started.
class ProgressOfManyFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "tune-with-a-long-name-" + std::to_string(10000 + i) + ".txt";
            WriteFile(dir_ / name, kGoodTune);
            arguments_.push_back(name);
            expectedLog_ += name + " -> Converted OK\n";
        }
    }

    // Each run writes its RE files into a folder of its own: replacing them would flush each.
    TerminalRun Convert(std::vector<std::string> helperOptions,
                        std::vector<std::string> options = {}) {
        helperOptions.insert(helperOptions.end(), {"--hold-output", "1.2"});
        const std::string folder = "out-" + std::to_string(++runs_);
        std::filesystem::create_directory(dir_.Path() / folder);
        options.insert(options.begin(), {"convert", "--output-dir", folder});
        options.insert(options.end(), arguments_.begin(), arguments_.end());
        return RunCliOnTerminal(dir_, helperOptions, options);
    }

    static constexpr int kFiles = 2500;
    TempDir dir_;
    std::vector<std::string> arguments_;
    std::string expectedLog_;
    int runs_ = 0;
};

TEST_F(ProgressOfManyFiles, ShowsHowManyOfAllOnTheTerminalAndErasesItAtTheEnd) {
    const TerminalRun run = Convert({});
    EXPECT_EQ(run.result.exitCode, 0) << run.terminal;
    EXPECT_EQ(run.result.out, expectedLog_);
    const std::size_t shown = run.terminal.find("\rtunewright-cli: ");
    ASSERT_NE(shown, std::string::npos) << run.terminal;
    const std::size_t of = run.terminal.find(" of 2,500 files\r", shown);
    ASSERT_NE(of, std::string::npos) << run.terminal;
    // A count before " of", as written with thousands separated.
    const std::string count = run.terminal.substr(shown + 17, of - shown - 17);
    EXPECT_EQ(count.find_first_not_of("0123456789,"), std::string::npos) << count;
    // The last line drawn is erased, and only the counts follow.
    const std::size_t lastShown = run.terminal.rfind("\rtunewright-cli: ");
    const std::size_t length = run.terminal.find('\r', lastShown + 1) - lastShown - 1;
    EXPECT_TRUE(run.terminal.ends_with(Erasure(length) + "2,500 converted\r\n"))
        << run.terminal.substr(lastShown);
}

TEST_F(ProgressOfManyFiles, ShowsNothingWithNoProgressOrWhenStandardErrorIsAPipe) {
    TerminalRun run = Convert({}, {"--no-progress"});
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.result.out, expectedLog_);
    EXPECT_EQ(run.terminal, "2,500 converted\r\n");

    run = Convert({"--stderr-pipe"});
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.result.out, expectedLog_);
    EXPECT_EQ(run.result.err, "");
}

// Paths piped in by a program that finds them slowly: the total is not known, so the line
// counts the files done; the log on standard output holds exactly one line per file.
TEST(Progress, CountsFilesOfAListReadFromAStream) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        WriteFile(dir / name, kGoodTune);
    }
    ASSERT_EQ(::mkfifo((dir / "list").c_str(), 0600), 0);
    const TerminalRun converted =
        RunCliOnTerminal(dir,
                         {"--fifo", dir / "list", "--delay", "0.6", "--feed", "a.txt", "--feed",
                          "b.txt", "--feed", "c.txt", "--feed", "d.txt"},
                         {"convert", "--files-from", "list"});
    EXPECT_EQ(converted.result.exitCode, 0) << converted.terminal;
    EXPECT_EQ(converted.result.out,
              "a.txt -> Converted OK\nb.txt -> Converted OK\nc.txt -> Converted OK\n"
              "d.txt -> Converted OK\n");
    EXPECT_NE(converted.terminal.find("\rtunewright-cli: 2 files\r"), std::string::npos)
        << converted.terminal;
    EXPECT_EQ(converted.terminal.find(" of "), std::string::npos) << converted.terminal;
    EXPECT_TRUE(converted.terminal.ends_with(
        Erasure(std::string("tunewright-cli: 4 files").size()) + "4 converted\r\n"))
        << converted.terminal;
}

// A batch ends with its counts on a terminal, in each command's word; --quiet and a pipe show
// none. Standard output is the log alone in every case.
TEST(Progress, ABatchEndsWithItsCountsOnATerminal) {
    TempDir dir;
    WriteFile(dir / "a.txt", kGoodTune);
    WriteFile(dir / "b.txt", kGoodTune);
    WriteFile(dir / "bad.txt", "abc:d=4,o=5,b=100:");
    WriteFile(dir / "list.txt", "One:d=4,o=5,b=120:c\nno title\nTwo:d=4,o=5,b=120:d\n");
    ASSERT_EQ(testing::RunCli(dir, {"convert", "--output-dir", "re", "a.txt"}).exitCode, 0);
    const struct {
        std::vector<std::string> arguments;
        std::string counts;  // the terminal's last line
    } cases[] = {
        {{"convert", "--output-dir", "c", "a.txt", "bad.txt", "b.txt"}, "2 converted, 1 failed"},
        {{"convert", "-k", "--output-dir", "d", "a.txt", "missing.txt"}, "1 converted, 1 skipped"},
        {{"stamp", "re/a.re"}, "1 stamped"},
        {{"split", "list.txt", "--into", "tunes"}, "2 split, 1 skipped"},
        {{"midi", "--out", "a.mid", "a.txt"}, "1 exported"},
        {{"export", "--to", "imy", "a.txt", "bad.txt"}, "1 exported, 1 failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        // Each run of export writes its iMelody file anew: it replaces no file it cannot tell.
        const auto runOnce = [&dir](const std::vector<std::string>& helper,
                                    const std::vector<std::string>& arguments) {
            std::filesystem::remove(dir / "a.imy");
            return RunCliOnTerminal(dir, helper, arguments);
        };
        TerminalRun run = runOnce({}, c.arguments);
        const int exitCode = run.result.exitCode;
        EXPECT_TRUE(run.terminal.ends_with("\n" + c.counts + "\r\n") ||
                    run.terminal == c.counts + "\r\n")
            << run.terminal;
        EXPECT_EQ(run.result.out.find(c.counts), std::string::npos) << run.result.out;
        std::vector<std::string> quiet = c.arguments;
        quiet.insert(quiet.begin() + 1, "--quiet");
        run = runOnce({}, quiet);
        EXPECT_EQ(run.result.exitCode, exitCode);
        EXPECT_EQ(run.terminal.find(c.counts), std::string::npos) << run.terminal;
        run = runOnce({"--stderr-pipe"}, c.arguments);
        EXPECT_EQ(run.result.exitCode, exitCode);
        EXPECT_EQ(run.result.err.find(c.counts), std::string::npos) << run.result.err;
        EXPECT_EQ(run.terminal, "");
    }
}

// Ctrl+C with the line showing: the interrupt's clean-up blanks it before the program ends, so
// that the shell's prompt does not come after a stale count.
TEST(Progress, AnInterruptErasesTheLine) {
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        WriteFile(dir / name, kGoodTune);
    }
    ASSERT_EQ(::mkfifo((dir / "list").c_str(), 0600), 0);
    const TerminalRun interrupted = RunCliOnTerminal(
        dir,
        {"--fifo", dir / "list", "--delay", "0.6", "--feed", "a.txt", "--feed", "b.txt", "--feed",
         "c.txt", "--feed", "d.txt", "--interrupt-on", " files\r"},
        {"convert", "--files-from", "list"});
    EXPECT_NE(interrupted.result.exitCode, 0) << interrupted.terminal;
    const std::size_t lastShown = interrupted.terminal.rfind("\rtunewright-cli: ");
    ASSERT_NE(lastShown, std::string::npos) << interrupted.terminal;
    const std::size_t length = interrupted.terminal.find('\r', lastShown + 1) - lastShown - 1;
    EXPECT_TRUE(interrupted.terminal.ends_with(Erasure(length)))
        << interrupted.terminal.substr(lastShown);
}

}  // namespace
}  // namespace tunewright
