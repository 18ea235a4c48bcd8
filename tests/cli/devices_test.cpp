// render --out naming a device, run in a mount namespace of its own with a private /dev (a tmpfs
// holding its own null, full and stdout), so that no mistake can touch the machine's /dev. It
// needs root, as ctest runs these tests; elsewhere the tests are skipped and say why.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/run_cli.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::ChildResult;
using testing::TempDir;

constexpr std::string_view kTune = "Test:d=4,o=5,b=120:c,d,e,f\n";

// Sets up the private /dev, runs the program with its arguments, then writes what each node of
// /dev is afterwards to kinds.txt.
constexpr const char* kScript = R"(
mount -t tmpfs tunewright-dev /dev || exit 97
mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 &&
    ln -s /proc/self/fd/1 /dev/stdout || exit 98
"$@"
status=$?
stat -c '%n: %F' /dev/null /dev/full /dev/stdout > kinds.txt
exit $status
)";

class PrivateDev : public ::testing::Test {
protected:
    void SetUp() override {
        testing::WriteFile(dir_ / "song.txt", kTune);
        const ChildResult rendered = testing::RunCli(dir_, {"render", "song.txt"});
        ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
        const ChildResult probe = RunWithPrivateDev({"true"});
        if (probe.exitCode == 97 || probe.exitCode == 98 || probe.exitCode == 127) {
            GTEST_SKIP() << "a private /dev with device nodes needs root and unshare -m: "
                         << probe.err;
        }
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
    }

    ChildResult RunWithPrivateDev(std::vector<std::string> command,
                                  const std::string& standardOutput = {}) {
        std::vector<std::string> arguments = {
            "/usr/bin/unshare", "-m", "--propagation", "private", "sh", "-c", kScript, "sh"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        testing::ChildOptions options;
        options.workingDirectory = dir_.Path().string();
        options.timeout = std::chrono::seconds(60);
        options.standardOutput = standardOutput;
        return testing::RunChild(arguments, options);
    }

    ChildResult Render(const std::string& out) {
        return RunWithPrivateDev({TUNEWRIGHT_CLI, "render", "song.txt", "--out", out});
    }

    std::string Kinds() {
        const testing::Bytes kinds = testing::ReadFile(dir_ / "kinds.txt");
        return {kinds.begin(), kinds.end()};
    }

    TempDir dir_;
};

constexpr std::string_view kUntouched =
    "/dev/null: character special file\n/dev/full: character special file\n"
    "/dev/stdout: symbolic link\n";

TEST_F(PrivateDev, DevNullTakesTheSoundAndStaysADevice) {
    const ChildResult result = Render("/dev/null");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "song.txt -> Rendered OK\n");
    EXPECT_EQ(Kinds(), kUntouched);
}

TEST_F(PrivateDev, DevFullFailsWithTheSystemsReason) {
    const ChildResult result = Render("/dev/full");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tunewright-cli: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(Kinds(), kUntouched);
}

// /dev/stdout is a link to the process's own standard output, here a pipe: the sound goes
// there, as with --out -, and the log goes to standard error.
TEST_F(PrivateDev, DevStdoutCarriesTheSoundAndTheLogGoesToStandardError) {
    const std::string pipe = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string heard;
    std::thread reader([&] {
        const int handle = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
        char block[65536];
        for (ssize_t count; handle >= 0 && (count = ::read(handle, block, sizeof block)) > 0;) {
            heard.append(block, static_cast<std::size_t>(count));
        }
        ::close(handle);
    });
    const ChildResult result =
        RunWithPrivateDev({TUNEWRIGHT_CLI, "render", "song.txt", "--out", "/dev/stdout"}, pipe);
    reader.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "song.txt -> Rendered OK\n");
    const testing::Bytes wav = testing::ReadFile(dir_ / "song.wav");
    EXPECT_EQ(heard.size(), wav.size());
    EXPECT_TRUE(heard == std::string(wav.begin(), wav.end()));
    EXPECT_EQ(Kinds(), kUntouched);
}

}  // namespace
}  // namespace tunewright
