// The frame of an RE file: the head up to the first mark, and the closing bytes with their fill.
// Checking it needs only the file's size and a few bytes at each end, so renumbering can tell an
// RE file from any other file before it writes a byte, without reading the note stream.
#pragma once

#include <cstdint>
#include <span>

#include "common/read_failure.h"
#include "re/layout.h"

namespace tunewright {

// Checks the frame of a file of `size` bytes whose first min(size, kReHeadBytes) bytes are
// `head` and whose last min(size, kReTailBytes) bytes are `tail`. Answers true when the length
// field equals the size, the size is a multiple of four and at least kReMinFileSize, the fixed
// head bytes and the first mark are in place for the name length it gives, and the file ends
// with the closing bytes and one to four 0xFF. Otherwise answers false with `failure` saying
// what is wrong and where.
bool CheckReFrame(std::uint64_t size, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> tail, ReadFailure& failure);

// The same for a whole file in memory.
bool CheckReFrame(std::span<const std::uint8_t> file, ReadFailure& failure);

// Whether a file of `size` bytes whose first bytes are `head` (up to 64 of them, fewer for a
// shorter file) starts as an RE file: the head of CheckReFrame, up to the first mark, in place
// and within the size of an RE file. What a damaged end or note stream says is for the reader.
bool LooksLikeRe(std::span<const std::uint8_t> head, std::uint64_t size) noexcept;

}  // namespace tunewright
