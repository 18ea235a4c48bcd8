/*
 * Copies what is left of a source in whole windows, calling Refill between them, and serves memory
 * as one single window.
 */
#include "files/byte_source.h"

#include <algorithm>

#include "common/errors.h"

namespace tunewright {

void ByteSource::AppendRest(std::vector<std::uint8_t>& bytes) {
    bytes.reserve(bytes.size() + static_cast<std::size_t>(size_ - position_));
    while (position_ < size_) {
        if (next_ == limit_) {
            Refill();
        }
        // A window can reach past size_: with 100 bytes in it and 60 left, only 60 are taken.
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(limit_ - next_), size_ - position_));
        bytes.insert(bytes.end(), next_, next_ + count);
        next_ += count;
        position_ += count;
    }
}

MemorySource::MemorySource(std::span<const std::uint8_t> bytes) noexcept {
    SetSize(bytes.size());
    SetWindow(bytes.data(), bytes.data() + bytes.size());
}

// The constructor's window already spans all the bytes, so only a read past the end gets here.
void MemorySource::Refill() {
    throw IoError("cannot read", "<memory>", "read past end of file");
}

}  // namespace tunewright
