// libFuzzer entry point: any input as an iMelody file, read, and each tune read written as
// iMelody and read back. A broken property aborts, and libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/imelody_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = tunewright::fuzz::CheckImelodyReading({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "property broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
