// iMelody files read into tunes for the reader's and writer's tests, with all the reader says.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_source.h"
#include "imelody/imelody_reader.h"
#include "support/test_files.h"

namespace tunewright::testing {

// What reading one iMelody file gives.
struct Read {
    bool ok = false;
    Tune tune;
    std::vector<std::string> warnings;
    ReadFailure failure;
};

inline Read ReadBytes(std::span<const std::uint8_t> bytes) {
    MemorySource source(bytes);
    Read read;
    read.ok = ReadImelody(source, read.tune, read.warnings, read.failure);
    return read;
}

inline Read ReadText(std::string_view text) {
    return ReadBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

inline Read ReadFixture(const std::filesystem::path& path) {
    return ReadBytes(ReadFile(path.string()));
}

}  // namespace tunewright::testing
