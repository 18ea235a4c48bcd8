// A seekable file image held in memory: bytes are written one at a time at the current
// position, growing the image at its end, and the position can be moved back to patch a field.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tunewright {

class MemoryFile {
public:
    void WriteByte(std::uint8_t byte) {
        if (position_ == bytes_.size()) {
            bytes_.push_back(byte);
        } else {
            bytes_[position_] = byte;
        }
        ++position_;
    }

    // Moves the position; a position past the end is clamped to the end.
    void Seek(std::size_t position) noexcept {
        position_ = position < bytes_.size() ? position : bytes_.size();
    }

    void Clear() noexcept {
        bytes_.clear();
        position_ = 0;
    }

    [[nodiscard]] std::size_t Size() const noexcept { return bytes_.size(); }
    [[nodiscard]] std::span<const std::uint8_t> Bytes() const noexcept { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace tunewright
