// The hooks behind the file layer's system calls in a fault-injection build; release builds
// never contain them.
#include <array>
#include <cstddef>
#include <functional>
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

Plan plan;
AfterPlan afterPlan;
std::array<int, kCallKinds> counts{};
std::size_t writeLimit = 0;  // 0: none

}  // namespace

int InjectedFault(Call call) noexcept {
    const int count = ++counts[static_cast<std::size_t>(call)];
    return plan.nth != 0 && call == plan.call && count == plan.nth ? plan.error : 0;
}

void CallDone(Call call) {
    if (afterPlan.nth != 0 && call == afterPlan.call &&
        counts[static_cast<std::size_t>(call)] == afterPlan.nth) {
        // Taken out first: the action may plan again or reset.
        const std::function<void()> action = std::move(afterPlan.action);
        afterPlan = {};
        action();
    }
}

void FailNthCall(Call call, int nth, int error) noexcept {
    ResetFaults();
    plan = {call, nth, error};
}

void AfterNthCall(Call call, int nth, std::function<void()> action) {
    afterPlan = {call, nth, std::move(action)};
}

void ResetFaults() noexcept {
    plan = {};
    afterPlan = {};
    counts.fill(0);
    writeLimit = 0;
}

int CallCount(Call call) noexcept {
    return counts[static_cast<std::size_t>(call)];
}

void LimitWrites(std::size_t bytes) noexcept {
    writeLimit = bytes;
}

std::size_t WriteLimit(std::size_t count) noexcept {
    return writeLimit != 0 && count > writeLimit ? writeLimit : count;
}

}  // namespace tunewright::sys
