// The fault-injection seam itself, called from several threads at once as the batch, the
// flushing thread and the closing thread call it: no call goes uncounted, and what is planned
// for the nth call happens once, after that call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "files/system_calls.h"
#include "support/test_files.h"

namespace tunewright {
namespace {

using sys::Call;

TEST(FaultSeam, CountsTheCallsOfEveryThreadAndStrikesTheNthOnce) {
    constexpr int kThreads = 4;
    constexpr int kCallsEach = 20000;
    constexpr int kTotal = kThreads * kCallsEach;
    testing::TempDir dir;
    testing::WriteFile(dir / "a", "a");
    const int handle = sys::Open((dir / "a").c_str(), O_RDONLY);
    ASSERT_GE(handle, 0);

    for (int round = 0; round < 3; ++round) {
        sys::FailNthCall(Call::kSizeQuery, kTotal / 2, EIO);
        std::atomic<int> actions{0};
        sys::AfterNthCall(Call::kSizeQuery, kTotal / 3, [&actions] { ++actions; });
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int call = 0; call < kCallsEach; ++call) {
                    struct stat status {};
                    if (sys::Fstat(handle, &status) != 0) {
                        failed += errno == EIO ? 1 : 100;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(sys::CallCount(Call::kSizeQuery), kTotal) << "round " << round;
        EXPECT_EQ(failed.load(), 1) << "round " << round;
        EXPECT_EQ(actions.load(), 1) << "round " << round;
    }
    sys::ResetFaults();
    ::close(handle);
}

}  // namespace
}  // namespace tunewright
