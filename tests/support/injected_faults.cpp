// The hooks behind the file layer's system calls in a fault-injection build; release builds
// never contain them.
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

#include "files/system_calls.h"

namespace tunewright::sys {

namespace {

struct Plan {
    Call call = Call::kOpen;
    int nth = 0;  // 0: no call fails
    int error = 0;
};

struct AfterPlan {
    Call call = Call::kOpen;
    int nth = 0;  // 0: nothing to do
    std::function<void()> action;
};

// The batch's thread, the thread that flushes a group and the one that closes replaced files
// all make calls at once: the plans and the counts are shared under this lock.
std::mutex lock;
Plan plan;
AfterPlan afterPlan;
std::array<int, kCallKinds> counts{};
// Told apart from the counts before a reset, which may come between a call and its end.
int resets = 0;
std::atomic<std::size_t> writeLimit{0};  // 0: none

// The number of this thread's last call of each kind, as it was counted: the action after the
// nth call follows that very call, whatever other threads counted meanwhile.
struct CallNumber {
    int resets = 0;
    int number = 0;
};
thread_local std::array<CallNumber, kCallKinds> lastCalls{};

}  // namespace

int InjectedFault(Call call) noexcept {
    const auto kind = static_cast<std::size_t>(call);
    const std::lock_guard held(lock);
    const int count = ++counts[kind];
    lastCalls[kind] = {resets, count};
    return plan.nth != 0 && call == plan.call && count == plan.nth ? plan.error : 0;
}

void CallDone(Call call) {
    std::function<void()> action;
    {
        const std::lock_guard held(lock);
        const CallNumber& last = lastCalls[static_cast<std::size_t>(call)];
        if (afterPlan.nth != 0 && call == afterPlan.call && last.resets == resets &&
            last.number == afterPlan.nth) {
            // Taken out first: the action may plan again or reset.
            action = std::move(afterPlan.action);
            afterPlan = {};
        }
    }
    if (action) {
        action();
    }
}

void FailNthCall(Call call, int nth, int error) noexcept {
    ResetFaults();
    const std::lock_guard held(lock);
    plan = {call, nth, error};
}

void AfterNthCall(Call call, int nth, std::function<void()> action) {
    const std::lock_guard held(lock);
    afterPlan = {call, nth, std::move(action)};
}

void ResetFaults() noexcept {
    AfterPlan dropped;
    {
        const std::lock_guard held(lock);
        plan = {};
        dropped = std::exchange(afterPlan, {});
        counts.fill(0);
        ++resets;
    }
    writeLimit.store(0, std::memory_order_relaxed);
}

int CallCount(Call call) noexcept {
    const std::lock_guard held(lock);
    return counts[static_cast<std::size_t>(call)];
}

void LimitWrites(std::size_t bytes) noexcept {
    writeLimit.store(bytes, std::memory_order_relaxed);
}

std::size_t WriteLimit(std::size_t count) noexcept {
    const std::size_t limit = writeLimit.load(std::memory_order_relaxed);
    return limit != 0 && count > limit ? limit : count;
}

}  // namespace tunewright::sys
