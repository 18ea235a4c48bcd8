// libFuzzer entry point: any input as a ringing tone, read, and each tune read written as one and
// read back; and a tune drawn from the input written and read back. A broken property aborts,
// and libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/ott_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = tunewright::fuzz::CheckOttReading({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "property broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
