// tunewright-cli ended by a signal, or by its reader going away, in the middle of a batch: the
// lines of the files already done are out, even when standard output is a file, exactly the
// files that changed have their line, no temporary file is left, and the process ends by that
// signal.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_cli.h"
#include "support/child_process.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr std::string_view kTune = "T:d=4,o=5,b=120:c,d,e,f\n";

std::string Text(const std::string& path) {
    if (!std::filesystem::exists(path)) {
        return {};
    }
    const Bytes bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// Waits until `done` answers true, for at most `limit`.
template <typename Condition>
bool WaitFor(Condition done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Starts tunewright-cli with `arguments` in `folder`, standard input and output the given
// descriptors (closed here), and answers its process id.
pid_t StartCli(const TempDir& folder, const std::vector<std::string>& arguments, int input,
               int output, rlim_t openFiles = 0) {
    std::vector<char*> argv = {const_cast<char*>(TUNEWRIGHT_CLI)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        struct rlimit limit {};
        if (openFiles != 0) {
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = std::min(limit.rlim_cur, openFiles);
        }
        if (::chdir(folder.Path().c_str()) != 0 || (input >= 0 && ::dup2(input, 0) < 0) ||
            ::dup2(output, 1) < 0 || (openFiles != 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0)) {
            ::_exit(127);
        }
        ::execv(TUNEWRIGHT_CLI, argv.data());
        ::_exit(127);
    }
    if (input >= 0) {
        ::close(input);
    }
    ::close(output);
    return child;
}

// Waits for `child` for at most `limit`; one still running is killed and reported as -1.
int WaitForEnd(pid_t child, std::chrono::seconds limit) {
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, limit);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return status;
}

// `count` sources t0.txt, t1.txt, ... beside RE files t0.re, t1.re, ... that hold "old N".
std::vector<std::string> ReplacingBatch(const TempDir& folder, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string name = "t" + std::to_string(i);
        WriteFile(folder / (name + ".txt"), kTune);
        WriteFile(folder / (name + ".re"), "old " + std::to_string(i));
        names.push_back(name + ".txt");
    }
    return names;
}

bool IsOld(const TempDir& folder, int i) {
    return ReadFile(folder / ("t" + std::to_string(i) + ".re")) ==
           testing::ToBytes("old " + std::to_string(i));
}

// The size of the RE file of kTune, whatever its identifier.
std::size_t WholeSize() {
    static const std::size_t size = [] {
        TempDir folder;
        WriteFile(folder / "t.txt", kTune);
        const testing::ChildResult converted = testing::RunCli(folder, {"convert", "t.txt"});
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        return ReadFile(folder / "t.re").size();
    }();
    return size;
}

// Whether the RE file of t<i>.txt is the old one or a whole new one.
bool OldOrWhole(const TempDir& folder, int i) {
    return IsOld(folder, i) ||
           ReadFile(folder / ("t" + std::to_string(i) + ".re")).size() == WholeSize();
}

bool AnyTemporaryFile(const TempDir& folder) {
    for (const std::string& name : folder.Names()) {
        if (name.starts_with(".tunewright-")) {
            return true;
        }
    }
    return false;
}

TEST(Interrupt, TheLinesOfFinishedFilesSurviveASignal) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir folder;
        WriteFile(folder / "a.txt", "A:d=4,o=5,b=120:c,d\n");
        WriteFile(folder / "b.txt", "B:d=4,o=5,b=120:e,f\n");
        const std::string log = folder / "log";

        // The list comes through a pipe that stays open, so the batch waits for more paths
        // after the two it was given.
        int list[2];
        ASSERT_EQ(::pipe(list), 0);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        ::fcntl(list[1], F_SETFD, FD_CLOEXEC);
        const pid_t child = StartCli(folder, {"convert", "--files-from", "-"}, list[0], out);
        const std::string paths = "a.txt\nb.txt\n";
        ASSERT_EQ(::write(list[1], paths.data(), paths.size()), static_cast<ssize_t>(paths.size()));

        const std::string expected = "a.txt -> Converted OK\nb.txt -> Converted OK\n";
        const bool logged =
            WaitFor([&] { return Text(log) == expected; }, std::chrono::seconds(30));
        ::kill(child, signal);
        const int status = WaitForEnd(child, std::chrono::seconds(30));
        ::close(list[1]);

        EXPECT_TRUE(logged) << "signal " << signal << ": the log holds '" << Text(log) << "'";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "signal " << signal << ": status " << status;
        EXPECT_EQ(folder.Names(),
                  (std::vector<std::string>{"a.re", "a.txt", "b.re", "b.txt", "log"}));
    }
}

// SIGTERM while a batch puts replaced RE files in place, sent right after one of them changed:
// over the runs, a file has its line exactly when its contents changed, and each changed file
// is whole.
TEST(Interrupt, AFileIsInPlaceExactlyWhenItsLineIsOut) {
    constexpr int kFiles = 100;
    constexpr int kRuns = 25;
    int interrupted = 0;
    int midBatch = 0;  // runs that ended with some files changed and some not
    int changedWithoutLine = 0;
    int lineWithoutChange = 0;
    int notWhole = 0;
    int temporaries = 0;
    // On past kRuns until one signal has come mid-batch: on a quiet machine a whole batch may
    // go into place between the watched file's change and the signal.
    int runs = 0;
    for (int run = 0; run < kRuns || (midBatch == 0 && run < 4 * kRuns); ++run, ++runs) {
        TempDir folder;
        std::vector<std::string> arguments = {"convert", "--no-progress", "--"};
        const std::vector<std::string> names = ReplacingBatch(folder, kFiles);
        arguments.insert(arguments.end(), names.begin(), names.end());
        const std::string log = folder / "log";
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        // Few files open at once make groups of a dozen files, each flushed before it goes into
        // place: the watched file, in the first half, changes as its group goes into place, and
        // the signal comes while the groups after it are converted, flushed and put in place.
        const pid_t child = StartCli(folder, arguments, -1, out, 64);
        const int watched = (run * 37) % (kFiles / 2);
        WaitFor(
            [&] {
                sched_yield();
                return !IsOld(folder, watched);
            },
            std::chrono::seconds(60));
        ::kill(child, SIGTERM);
        const int status = WaitForEnd(child, std::chrono::seconds(60));
        ASSERT_NE(status, -1) << "run " << run << ": the signal did not end the batch";
        interrupted += WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 1 : 0;

        std::set<std::string> logged;
        std::istringstream lines(Text(log));
        for (std::string line; std::getline(lines, line);) {
            logged.insert(line);
        }
        int changedFiles = 0;
        for (int i = 0; i < kFiles; ++i) {
            const bool changed = !IsOld(folder, i);
            changedFiles += changed ? 1 : 0;
            const bool hasLine = logged.contains("t" + std::to_string(i) + ".txt -> Converted OK");
            changedWithoutLine += changed && !hasLine ? 1 : 0;
            lineWithoutChange += hasLine && !changed ? 1 : 0;
            notWhole += OldOrWhole(folder, i) ? 0 : 1;
        }
        temporaries += AnyTemporaryFile(folder) ? 1 : 0;
        midBatch += changedFiles > 0 && changedFiles < kFiles ? 1 : 0;
    }
    EXPECT_GT(midBatch, 0) << "no signal came in the middle of a batch; " << interrupted << " of "
                           << runs << " runs ended by it";
    EXPECT_EQ(changedWithoutLine, 0) << "files in place with no line, over " << runs << " runs";
    EXPECT_EQ(lineWithoutChange, 0) << "lines of files not in place, over " << runs << " runs";
    EXPECT_EQ(notWhole, 0);
    EXPECT_EQ(temporaries, 0) << "runs that left a temporary file";
}

// The same for export (here through its short name midi): SIGTERM while exported files replace
// MIDI files that Tunewright wrote before, sent right after one of them changed. A file has its
// line exactly when its contents changed, and no temporary file is left.
TEST(Interrupt, AnExportedFileIsInPlaceExactlyWhenItsLineIsOut) {
    constexpr int kFiles = 50;
    constexpr int kRuns = 8;
    int midBatch = 0;
    int changedWithoutLine = 0;
    int lineWithoutChange = 0;
    int temporaries = 0;
    int runs = 0;
    for (int run = 0; run < kRuns || (midBatch == 0 && run < 4 * kRuns); ++run, ++runs) {
        TempDir folder;
        std::vector<std::string> arguments = {"midi", "--"};
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "t" + std::to_string(i) + ".txt";
            WriteFile(folder / name, kTune);
            arguments.push_back(name);
        }
        // The MIDI files in the way are ours, from a first run: the second replaces them.
        ASSERT_EQ(testing::RunCli(folder, arguments).exitCode, 0);
        const Bytes old = ReadFile(folder / "t0.mid");
        for (int i = 0; i < kFiles; ++i) {
            WriteFile(folder / ("t" + std::to_string(i) + ".txt"), "T:d=4,o=5,b=120:g,a,b\n");
        }
        const auto changed = [&](int i) {
            return ReadFile(folder / ("t" + std::to_string(i) + ".mid")) != old;
        };
        const std::string log = folder / "log";
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        const pid_t child = StartCli(folder, arguments, -1, out);
        const int watched = (run * 17) % kFiles;
        WaitFor(
            [&] {
                sched_yield();
                return changed(watched);
            },
            std::chrono::seconds(60));
        ::kill(child, SIGTERM);
        const int status = WaitForEnd(child, std::chrono::seconds(60));
        ASSERT_NE(status, -1) << "run " << run << ": the signal did not end the export";

        std::set<std::string> logged;
        std::istringstream lines(Text(log));
        for (std::string line; std::getline(lines, line);) {
            logged.insert(line);
        }
        int changedFiles = 0;
        for (int i = 0; i < kFiles; ++i) {
            const bool isChanged = changed(i);
            changedFiles += isChanged ? 1 : 0;
            const bool hasLine = logged.contains("t" + std::to_string(i) + ".txt -> Exported OK");
            changedWithoutLine += isChanged && !hasLine ? 1 : 0;
            lineWithoutChange += hasLine && !isChanged ? 1 : 0;
        }
        temporaries += AnyTemporaryFile(folder) ? 1 : 0;
        midBatch += changedFiles > 0 && changedFiles < kFiles ? 1 : 0;
    }
    EXPECT_GT(midBatch, 0) << "no signal came in the middle of an export, over " << runs << " runs";
    EXPECT_EQ(changedWithoutLine, 0) << "files in place with no line, over " << runs << " runs";
    EXPECT_EQ(lineWithoutChange, 0) << "lines of files not in place, over " << runs << " runs";
    EXPECT_EQ(temporaries, 0) << "runs that left a temporary file";
}

// Standard output into a pipe whose reader stopped reading: the batch waits in a write with its
// lines kept. SIGTERM and SIGINT right after one another still end it, the second coming while
// the first one's clean-up runs or after it, and nothing is left behind.
TEST(Interrupt, TwoSignalsEndABatchThatWaitsForItsReader) {
    constexpr int kFiles = 600;
    TempDir folder;
    std::vector<std::string> arguments = {"convert", "--no-progress", "--"};
    const std::vector<std::string> names = ReplacingBatch(folder, kFiles);
    arguments.insert(arguments.end(), names.begin(), names.end());
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const int capacity = ::fcntl(pipe[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    const pid_t child = StartCli(folder, arguments, -1, pipe[1]);
    int held = 0;
    const bool full =
        WaitFor([&] { return ::ioctl(pipe[0], FIONREAD, &held) == 0 && held >= capacity; },
                std::chrono::seconds(60));
    ::kill(child, SIGTERM);
    ::kill(child, SIGINT);
    const int status = WaitForEnd(child, std::chrono::seconds(30));
    ::close(pipe[0]);

    EXPECT_TRUE(full) << "the batch ended before its reader's pipe was full";
    ASSERT_NE(status, -1) << "the signals did not end a batch that waits for its reader";
    EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT))
        << "status " << status;
    EXPECT_FALSE(AnyTemporaryFile(folder));
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_TRUE(OldOrWhole(folder, i)) << "t" << i << ".re";
    }
}

// `| head -c1` where temporary files have names (/proc hidden in a mount namespace of the
// child's own): the batch ends by SIGPIPE, as a pipe's writer does, with nothing printed and no
// temporary file left.
TEST(Interrupt, AReaderGoneEndsTheBatchByItsPipeAndLeavesNoTemporaryFile) {
    constexpr int kFiles = 800;
    TempDir folder;
    std::vector<std::string> command = {"/usr/bin/unshare",
                                        "-m",
                                        "--propagation",
                                        "private",
                                        "sh",
                                        "-c",
                                        R"(mount -t tmpfs none /proc || exit 97
{ "$@"; echo $? > status; } | head -c1 > /dev/null)",
                                        "sh",
                                        TUNEWRIGHT_CLI,
                                        "convert",
                                        "--no-progress",
                                        "--"};
    const std::vector<std::string> names = ReplacingBatch(folder, kFiles);
    command.insert(command.end(), names.begin(), names.end());
    testing::ChildOptions options;
    options.workingDirectory = folder.Path().string();
    options.timeout = std::chrono::seconds(120);
    const testing::ChildResult ended = testing::RunChild(command, options);
    if (ended.exitCode == 97 || ended.exitCode == 1 || ended.exitCode == 127) {
        GTEST_SKIP() << "hiding /proc needs root and unshare -m: " << ended.err;
    }
    ASSERT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_EQ(Text(folder / "status"), "141\n") << ended.err;
    EXPECT_EQ(ended.err.find("tunewright-cli:"), std::string::npos) << ended.err;
    int left = 0;
    for (const std::string& name : folder.Names()) {
        left += name.starts_with(".tunewright-") ? 1 : 0;
    }
    EXPECT_EQ(left, 0) << "temporary files left";
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_TRUE(OldOrWhole(folder, i)) << "t" << i << ".re";
    }
}

}  // namespace
}  // namespace tunewright
