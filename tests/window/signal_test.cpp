// The window program ended by two signals in the middle of a batch started from its command line,
// as an impatient session ends it: the first asks the batch to stop after the file in progress,
// the second ends the program at once through the file layer's clean-up, on whichever thread
// takes it while the batch's thread is writing. Every RE file is the old one or the new one,
// whole, with its permissions, and no temporary file is left.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    ASSERT_EQ(::kill(child, SIGINT), 0);
    const testing::ChildResult ended = result.get();
    // Ended by the second signal, or by the first if the batch had already stopped.
    EXPECT_TRUE(ended.signal == SIGINT || ended.exitCode == 128 + SIGTERM)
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
