/*
 * A memory source offers its whole span as one window, so a refill can only mean reading past the
 * end.
 */
#include "files/byte_source.h"

#include "common/errors.h"

namespace tunewright {

MemorySource::MemorySource(std::span<const std::uint8_t> bytes) noexcept {
    SetSize(bytes.size());
    SetWindow(bytes.data(), bytes.data() + bytes.size());
}

void MemorySource::Refill() {
    throw IoError("cannot read", "<memory>", "read past end of file");
}

}  // namespace tunewright
