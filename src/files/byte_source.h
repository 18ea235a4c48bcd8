// Single-byte reading with a known size, from memory or from a file. The fast path (AtEnd,
// ReadByte) is inline and never calls the system; a file source refills a large buffer only
// when it runs dry.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tunewright {

class ByteSource {
public:
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // The source is at its end when the read position has reached its size.
    [[nodiscard]] bool AtEnd() const noexcept { return position_ >= size_; }

    // Reads the next byte. Reading at the end raises IoError (read past end of file).
    std::uint8_t ReadByte() {
        if (next_ == limit_) {
            Refill();
        }
        ++position_;
        return *next_++;
    }

    // Appends every byte left to `bytes`, a window at a time; raises IoError as ReadByte does.
    void AppendRest(std::vector<std::uint8_t>& bytes);

    [[nodiscard]] std::uint64_t Position() const noexcept { return position_; }
    [[nodiscard]] std::uint64_t Size() const noexcept { return size_; }

protected:
    ByteSource() = default;
    ~ByteSource() = default;

    // Makes at least one more byte available through SetWindow, or raises IoError.
    virtual void Refill() = 0;

    void SetSize(std::uint64_t size) noexcept { size_ = size; }
    void SetWindow(const std::uint8_t* begin, const std::uint8_t* end) noexcept {
        next_ = begin;
        limit_ = end;
    }

private:
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* limit_ = nullptr;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
};

// Bytes already in memory, such as a test case or a fuzzer's input.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) noexcept;

private:
    void Refill() override;
};

}  // namespace tunewright
