// libFuzzer entry point: any input as an RE file, read, written again and decoded back to RTTL.
// A broken property aborts, and libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/re_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string problem = tunewright::fuzz::CheckReReading({data, size});
    if (problem.empty()) {
        bool exact = false;
        problem = tunewright::fuzz::CheckRttlRoundTrip({data, size}, exact);
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "property broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
