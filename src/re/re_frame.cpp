#include "re/re_frame.h"

#include <algorithm>
#include <array>
#include <string>

namespace tunewright {
namespace {

constexpr std::array<std::uint8_t, 4> kHeadEnd = {0x00, 0x02, 0xFC, 0x09};
constexpr std::array<std::uint8_t, 2> kFirstMark = {0x0A, 0x01};
constexpr std::array<std::uint8_t, 6> kClosing = {0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B};
constexpr std::size_t kMaxFill = 4;  // the closing's own 0xFF and up to three more

bool Fail(ReadFailure& failure, std::string reason, std::uint64_t offset) {
    failure.reason = std::move(reason);
    failure.offset = offset;
    return false;
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes) noexcept {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

bool Matches(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> expected) {
    return std::equal(expected.begin(), expected.end(), bytes.begin());
}

}  // namespace

bool CheckReFrame(std::uint64_t size, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> tail, ReadFailure& failure) {
    const std::string holds = "it holds " + std::to_string(size) + " bytes";
    if (size < 8) {
        return Fail(failure, holds + ", too few for an RE file's head", size);
    }
    const std::uint32_t length = BigEndian32(head.subspan(4, 4));
    if (length != size) {
        return Fail(failure, "its length field says " + std::to_string(length) + " but " + holds,
                    4);
    }
    if (size < kReMinFileSize) {
        return Fail(failure, holds + ", fewer than the 36 of the smallest RE file", size);
    }
    if (size % 4 != 0) {
        return Fail(failure, holds + ", which is not a multiple of 4", size);
    }
    for (std::size_t i = 12; i < 16; ++i) {
        if (head[i] != 0) {
            return Fail(failure, "the four bytes after the code are not zero", i);
        }
    }
    const std::uint8_t nameField = head[16];
    if (nameField < 1 || nameField > kMaxNameLength + 1) {
        return Fail(failure,
                    "the name's length byte says " + std::to_string(nameField) +
                        " where 1 to 13 (the name's length plus one) belong",
                    16);
    }
    const std::size_t nameEnd = 17 + ReNameLength(head);
    if (head[nameEnd] != 0) {
        return Fail(failure, "the name is not followed by a zero byte", nameEnd);
    }
    if (!Matches(head.subspan(nameEnd + 1), kHeadEnd)) {
        return Fail(failure, "the head does not end with 00 02 FC 09", nameEnd + 1);
    }
    if (!Matches(head.subspan(nameEnd + 5), kFirstMark)) {
        return Fail(failure, "the note stream does not start with the mark 0A 01", nameEnd + 5);
    }

    // The head's last byte, 0x01, is none of the closing's or the fill's, so a closing found
    // here can never overlap the head.
    std::size_t fill = 0;
    while (fill < kMaxFill && tail[tail.size() - 1 - fill] == 0xFF) {
        ++fill;
    }
    const std::size_t closingStart = tail.size() - fill - kClosing.size();
    const std::uint64_t closingOffset = size - fill - kClosing.size();
    if (fill == 0 || !Matches(tail.subspan(closingStart), kClosing)) {
        return Fail(failure,
                    "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to "
                    "four bytes FF",
                    closingOffset);
    }
    return true;
}

}  // namespace tunewright
