// The window program ended by two signals in the middle of a batch started from its command line,
// as an impatient session ends it: the first asks the batch to stop after the file in progress,
// the second ends the program at once through the file layer's clean-up, on the file layer's
// own thread, while the batch's thread is writing. Every RE file is the old one or the new one,
// whole, with its permissions, and no temporary file is left.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/re_files.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using testing::TempDir;

constexpr int kFiles = 2000;
constexpr std::string_view kOld = "an RE file from an earlier conversion";

std::string Name(int i, const char* extension) {
    return "t" + std::to_string(i) + extension;
}

// The threads of `process` that have SIGINT, SIGTERM or SIGHUP unblocked: their ids.
std::vector<std::string> ThreadsTakingInterrupts(pid_t process) {
    constexpr std::uint64_t kInterrupts =
        (1u << (SIGHUP - 1)) | (1u << (SIGINT - 1)) | (1u << (SIGTERM - 1));
    std::vector<std::string> taking;
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("SigBlk:") &&
                (std::stoull(line.substr(7), nullptr, 16) & kInterrupts) != kInterrupts) {
                taking.push_back(task.path().filename().string());
            }
        }
    }
    return taking;
}

TEST(WindowSignal, TwoSignalsDuringABatchLeaveEveryFileWholeAndNoTemporaryFile) {
    TempDir folder;
    std::vector<std::string> arguments = {TUNEWRIGHT_WINDOW};
    for (int i = 0; i < kFiles; ++i) {
        testing::WriteFile(folder / Name(i, ".txt"), "T:d=4,o=5,b=120:c,d,e,f\n");
        // Replaced files, each flushed before its rename: the batch takes a while.
        testing::WriteFile(folder / Name(i, ".re"), kOld);
        testing::SetPermissions(folder / Name(i, ".re"), i % 2 == 0 ? 0640 : 0604);
        arguments.push_back(folder / Name(i, ".txt"));
    }
    testing::ChildOptions options;
    options.environment = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (folder / "config")};
    options.timeout = std::chrono::seconds(120);

    std::promise<pid_t> started;
    options.started = [&started](pid_t child) { started.set_value(child); };
    auto result =
        std::async(std::launch::async, [&] { return testing::RunChild(arguments, options); });
    const pid_t child = started.get_future().get();
    // Once the first file is replaced the batch is under way: then the session ends it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (testing::ReadFile(folder / Name(0, ".re")) == testing::ToBytes(kOld) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Every thread of the window, the GUI thread and Qt's own too, keeps the three signals
    // blocked: only the file layer's thread waits for them (sigwait shows them unblocked).
    const std::vector<std::string> taking = ThreadsTakingInterrupts(child);
    EXPECT_EQ(taking.size(), 1u);
    EXPECT_FALSE(std::find(taking.begin(), taking.end(), std::to_string(child)) != taking.end())
        << "the GUI thread takes the signals";
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    ASSERT_EQ(::kill(child, SIGINT), 0);
    const testing::ChildResult ended = result.get();
    // Both may be pending at once, and the kernel then hands over the lower number first: so
    // either one may be the first, and the program ends with 128 + its number, or the second
    // ends it at once.
    const bool byFirst = ended.exitCode == 128 + SIGTERM || ended.exitCode == 128 + SIGINT;
    const bool bySecond = ended.signal == SIGINT || ended.signal == SIGTERM;
    EXPECT_TRUE(byFirst || bySecond)
        << "signal " << ended.signal << ", exit code " << ended.exitCode << ": " << ended.err;

    int replaced = 0;
    for (const std::string& name : folder.Names()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.starts_with(".tunewright-")) << "a temporary file was left";
        if (!name.ends_with(".re")) {
            continue;
        }
        const int i = std::stoi(name.substr(1));
        const Bytes bytes = testing::ReadFile(folder / name);
        if (bytes != testing::ToBytes(kOld)) {
            ++replaced;
            EXPECT_EQ(bytes, testing::ReFileOf("T:d=4,o=5,b=120:c,d,e,f\n", 100 + i));
        }
        EXPECT_EQ(testing::PermissionsOf(folder / name), i % 2 == 0 ? 0640u : 0604u);
    }
    EXPECT_GT(replaced, 0);
    EXPECT_LT(replaced, kFiles) << "the batch ended before the signal came";
}

}  // namespace
}  // namespace tunewright
