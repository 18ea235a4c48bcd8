/*
 * Decides from a file's size and a few bytes at each end whether it has the RE frame. CheckHead
 * runs its tests in an order where the earlier ones make the later reads valid, and the first that
 * fails gives its reason and stops. LooksLikeRe asks only CheckHead, while both forms of
 * CheckReFrame go on to the closing bytes, the whole-file form by cutting out the two ends and
 * calling the other.
 */
#include "re/re_frame.h"

#include <algorithm>
#include <string>

namespace tunewright {
namespace {

bool Fail(ReadFailure& failure, std::string reason, std::uint64_t offset) {
    failure.reason = std::move(reason);
    failure.offset = offset;
    return false;
}

// Reads expected.size() bytes from `bytes` without a length check, so the caller must have made
// sure that many are there.
bool Matches(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> expected) {
    return std::equal(expected.begin(), expected.end(), bytes.begin());
}

// The head of the frame, up to the first mark: what tells an RE file by its first bytes.
bool CheckHead(std::uint64_t size, std::span<const std::uint8_t> head, ReadFailure& failure) {
    const std::string holds = "it holds " + std::to_string(size) + (size == 1 ? " byte" : " bytes");
    if (size < kReLengthOffset + 4) {
        // The size says it all: no byte of the file shows it.
        Fail(failure, holds + ", too few for an RE file's head", size);
        failure.offset = std::nullopt;
        return false;
    }
    const std::uint32_t length = ReadBigEndian32(head.subspan(kReLengthOffset));
    if (length != size) {
        return Fail(failure, "its length field says " + std::to_string(length) + " but " + holds,
                    kReLengthOffset);
    }
    // From 36 bytes on, all later reads stay inside the head: the longest name, 12 bytes, puts the
    // first mark at bytes 34 and 35.
    if (size < kReMinFileSize) {
        return Fail(failure,
                    holds + ", fewer than the " + std::to_string(kReMinFileSize) +
                        " of the smallest RE file",
                    size);
    }
    if (size % kReSizeMultiple != 0) {
        return Fail(failure, holds + ", which is not a multiple of 4", size);
    }
    for (std::size_t i = kReZerosOffset; i < kReZerosOffset + kReZerosLength; ++i) {
        if (head[i] != 0) {
            return Fail(failure, "the four bytes after the code are not zero", i);
        }
    }
    // Tested before ReNameLength takes one off it, since a 0 would wrap round to a huge length.
    const std::uint8_t nameField = head[kReNameFieldOffset];
    if (nameField < 1 || nameField > kMaxNameLength + 1) {
        return Fail(failure,
                    "the name's length byte says " + std::to_string(nameField) +
                        " where 1 to 13 (the name's length plus one) belong",
                    kReNameFieldOffset);
    }
    // A name of 5 bytes has its zero at 22, 00 02 FC 09 from 23 and the first mark at 27.
    const std::size_t nameLength = ReNameLength(head);
    if (head[ReNameEnd(nameLength)] != 0) {
        return Fail(failure, "the name is not followed by a zero byte", ReNameEnd(nameLength));
    }
    if (!Matches(head.subspan(ReHeadEndOffset(nameLength)), kReHeadEnd)) {
        return Fail(failure, "the head does not end with 00 02 FC 09", ReHeadEndOffset(nameLength));
    }
    const std::size_t firstMark = ReFirstMarkOffset(nameLength);
    if (head[firstMark] != kReMark || head[firstMark + 1] != kReStretchMark) {
        return Fail(failure, "the note stream does not start with the mark 0A 01", firstMark);
    }
    return true;
}

}  // namespace

bool CheckReFrame(std::span<const std::uint8_t> file, ReadFailure& failure) {
    return CheckReFrame(file.size(), file.first(std::min(file.size(), kReHeadBytes)),
                        file.last(std::min(file.size(), kReTailBytes)), failure);
}

bool LooksLikeRe(std::span<const std::uint8_t> head, std::uint64_t size) noexcept {
    // A head shorter than promised is refused here, as CheckHead would index past its end.
    if (size > kReMaxFileSize || head.size() < std::min<std::uint64_t>(size, kReHeadBytes)) {
        return false;
    }
    try {
        ReadFailure failure;
        return CheckHead(size, head, failure);
    } catch (...) {
        return false;  // no room for the reason: not told an RE file by its head
    }
}

bool CheckReFrame(std::uint64_t size, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> tail, ReadFailure& failure) {
    if (!CheckHead(size, head, failure)) {
        return false;
    }

    // The head's last byte, 0x01, is none of the closing's or the fill's, so a closing found
    // here can never overlap the head.
    const std::size_t ffRun = ReFfRunAtEnd(tail);
    // CheckHead let through only sizes of 36 or more, so the tail has 10 bytes and the run takes
    // at most 4 of them: the subtraction cannot go below zero.
    const std::size_t closingStart = tail.size() - ffRun - kReClosingBeforeFill;
    const std::uint64_t closingOffset = size - ffRun - kReClosingBeforeFill;
    // A run of five or more is counted as 4, which leaves an FF where 0B must stand, so the match
    // fails.
    if (ffRun == 0 ||
        !Matches(tail.subspan(closingStart), std::span(kReClosing).first(kReClosingBeforeFill))) {
        return Fail(failure,
                    "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to "
                    "four bytes FF",
                    closingOffset);
    }
    return true;
}

}  // namespace tunewright
