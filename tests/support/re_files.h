// Real RE files for tests, made by the program's own reader and writer from RTTL text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "files/byte_source.h"
#include "files/memory_file.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"
#include "support/test_files.h"

namespace tunewright::testing {

// The RE file that converting `rttl` with the identifier `id` writes.
inline Bytes ReFileOf(std::string_view rttl, std::int32_t id) {
    const Bytes text = ToBytes(rttl);
    MemorySource source(text);
    Tune tune;
    ReadFailure failure;
    if (!ReadRttl(source, tune, failure)) {
        throw std::invalid_argument("not a tune: " + std::string(rttl));
    }
    MemoryFile file;
    WriteReFile(file, tune, id);
    return Bytes(file.Bytes().begin(), file.Bytes().end());
}

}  // namespace tunewright::testing
