// tunewright-cli ended by a signal in the middle of a batch: the lines of the files already done
// are out, even when standard output is a file, and the process ends by that signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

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
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::chdir(folder.Path().c_str()) != 0 || ::dup2(list[0], 0) < 0 ||
                ::dup2(out, 1) < 0) {
                ::_exit(127);
            }
            ::close(list[1]);
            ::execl(TUNEWRIGHT_CLI, TUNEWRIGHT_CLI, "convert", "--files-from", "-", nullptr);
            ::_exit(127);
        }
        ::close(list[0]);
        const std::string paths = "a.txt\nb.txt\n";
        ASSERT_EQ(::write(list[1], paths.data(), paths.size()), static_cast<ssize_t>(paths.size()));

        const std::string expected = "a.txt -> Converted OK\nb.txt -> Converted OK\n";
        const bool logged =
            WaitFor([&] { return Text(log) == expected; }, std::chrono::seconds(30));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(list[1]);

        EXPECT_TRUE(logged) << "signal " << signal << ": the log holds '" << Text(log) << "'";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "signal " << signal << ": status " << status;
        EXPECT_EQ(folder.Names(),
                  (std::vector<std::string>{"a.re", "a.txt", "b.re", "b.txt", "log"}));
    }
}

}  // namespace
}  // namespace tunewright
