// Real RE files for tests, made by the program's own reader and writer from tunes and RTTL text,
// and the entries of a tune to compare whole.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_source.h"
#include "files/memory_file.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"
#include "support/test_files.h"
#include "tune/tune.h"

namespace tunewright::testing {

// The RE file that writing `tune` with the identifier `id` gives.
inline Bytes ReFileOf(const Tune& tune, std::int32_t id) {
    MemoryFile file;
    WriteReFile(file, tune, id);
    return Bytes(file.Bytes().begin(), file.Bytes().end());
}

// The RE file that converting `rttl` with the identifier `id` writes.
inline Bytes ReFileOf(std::string_view rttl, std::int32_t id) {
    const Bytes text = ToBytes(rttl);
    MemorySource source(text);
    Tune tune;
    ReadFailure failure;
    if (!ReadRttl(source, tune, failure)) {
        throw std::invalid_argument("not a tune: " + std::string(rttl));
    }
    return ReFileOf(tune, id);
}

// The note entries of `tune`, as a value that compares and prints whole.
inline std::vector<NoteEntry> EntriesOf(const Tune& tune) {
    return {tune.notes.Entries().begin(), tune.notes.Entries().end()};
}

}  // namespace tunewright::testing
