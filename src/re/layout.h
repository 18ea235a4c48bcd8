// The RE layout, written down once for the writer, the frame check, the reader and the stamp.
//
//   offset    bytes  content
//   0         4      identifier, signed 32-bit
//   4         4      file length, the fill included
//   8         4      code
//   12        4      zeros
//   16        1      name length N + 1
//   17        N      name
//   17 + N    1      0x00
//   18 + N    4      00 02 FC 09
//   22 + N    2      the mark 0A 01
//   24 + N           the note stream: entries (pitch, duration) and the marks 0A 01, 0A FE
//   then      7      0A 0A 40 2D 07 0B FF
//   last      0..3   0xFF, up to a multiple of 4 bytes
//
// Numbers of more than one byte are big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tune/tune.h"

namespace tunewright {

inline constexpr std::size_t kReIdOffset = 0;
inline constexpr std::size_t kReLengthOffset = 4;
inline constexpr std::size_t kReCodeOffset = 8;
inline constexpr std::size_t kReZerosOffset = 12;
inline constexpr std::size_t kReZerosLength = 4;
inline constexpr std::size_t kReNameFieldOffset = 16;  // holds N + 1
inline constexpr std::size_t kReNameOffset = 17;

inline constexpr std::array<std::uint8_t, 4> kReHeadEnd = {0x00, 0x02, 0xFC, 0x09};

// A mark is 0x0A and a second byte. No entry starts with 0x0A: a pitch code is 64 or 119..164.
inline constexpr std::uint8_t kReMark = 0x0A;
inline constexpr std::uint8_t kReStretchMark = 0x01;  // 0A 01: a stretch of the stream opens
inline constexpr std::uint8_t kReLongMark = 0xFE;     // 0A FE: the stretch has run long
// The running sum of durations at which a new stretch opens, and at which a stretch is long.
inline constexpr std::int32_t kReStretchLimit = 200;
inline constexpr std::int32_t kReLongStretch = 120;

// The closing bytes; their last byte, 0xFF, is also the fill's byte.
inline constexpr std::array<std::uint8_t, 7> kReClosing = {0x0A, 0x0A, 0x40, 0x2D,
                                                           0x07, 0x0B, 0xFF};
inline constexpr std::uint8_t kReFillByte = 0xFF;
inline constexpr std::size_t kReSizeMultiple = 4;
// The closing bytes before the run of 0xFF that ends every file: the closing's own 0xFF and
// zero to three bytes of fill.
inline constexpr std::size_t kReClosingBeforeFill = kReClosing.size() - 1;
inline constexpr std::size_t kReMaxFfRun = kReSizeMultiple;

// Where the name's terminating zero, the head's last bytes and the note stream begin, for a
// name of `nameLength` bytes.
constexpr std::size_t ReNameEnd(std::size_t nameLength) noexcept {
    return kReNameOffset + nameLength;
}
constexpr std::size_t ReHeadEndOffset(std::size_t nameLength) noexcept {
    return ReNameEnd(nameLength) + 1;
}
constexpr std::size_t ReFirstMarkOffset(std::size_t nameLength) noexcept {
    return ReHeadEndOffset(nameLength) + kReHeadEnd.size();
}
constexpr std::size_t ReStreamOffset(std::size_t nameLength) noexcept {
    return ReFirstMarkOffset(nameLength) + 2;
}

// The smallest RE file: an empty name, the mark 0A FE, the closing bytes and the fill.
inline constexpr std::uint64_t kReMinFileSize = 36;
// How many bytes of each end the frame check looks at: the head with the longest name, and the
// closing bytes with the longest run of 0xFF.
inline constexpr std::size_t kReHeadBytes = ReStreamOffset(kMaxNameLength);
inline constexpr std::size_t kReTailBytes = kReClosingBeforeFill + kReMaxFfRun;

static_assert(ReStreamOffset(0) + 2 + kReClosing.size() + 3 == kReMinFileSize);

// The largest RE file there is: the head with the longest name, 2,500 entries each after a mark
// (4 bytes each), a last mark, the closing bytes and the fill, 10,048 bytes; rounded up to
// 10 KiB, it is the limit past which a file is refused by its size before a byte of it is read.
inline constexpr std::uint64_t kReLargestFileSize =
    ReStreamOffset(kMaxNameLength) + kMaxNoteEntries * 4 + 2 + kReClosing.size() + 3;
inline constexpr std::uint64_t kReMaxFileSize = 10 * 1024;
static_assert(kReLargestFileSize == 10048 && kReLargestFileSize <= kReMaxFileSize);

inline std::uint32_t ReadBigEndian32(std::span<const std::uint8_t> bytes) noexcept {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

constexpr std::array<std::uint8_t, 4> BigEndian32(std::uint32_t value) noexcept {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// The name length N that the head's byte 16 gives (N + 1 is stored); only meaningful once the
// frame checked out.
inline std::size_t ReNameLength(std::span<const std::uint8_t> head) noexcept {
    return static_cast<std::size_t>(head[kReNameFieldOffset]) - 1;
}

// How many 0xFF end `tail`, counting no further than a file's closing and fill may hold them.
inline std::size_t ReFfRunAtEnd(std::span<const std::uint8_t> tail) noexcept {
    std::size_t run = 0;
    while (run < kReMaxFfRun && run < tail.size() && tail[tail.size() - 1 - run] == kReFillByte) {
        ++run;
    }
    return run;
}

// The entries that a tune's note stream holds: its note table without a pause at the very end,
// which the closing bytes would end anyway. Only the last entry is looked at.
inline std::span<const NoteEntry> ReStreamEntries(std::span<const NoteEntry> table) noexcept {
    if (!table.empty() && table.back().pitch == kPausePitch) {
        return table.first(table.size() - 1);
    }
    return table;
}

// Where the marks stand in a note stream. The head ends with 0A 01, which opens the first
// stretch; every entry adds its duration to a running sum. Entry by entry, in order, the rule
// says which mark goes before the entry, then after the last one whether 0A FE closes the
// stream. The writer puts the marks where it says; the reader compares them with it.
class ReMarkRule {
public:
    // The second byte of the mark due before an entry of `duration`, if any; `last` when it is
    // the last entry of the stream.
    std::optional<std::uint8_t> BeforeEntry(std::uint8_t duration, bool last) noexcept {
        sum_ += duration;
        // Tested before the long mark: a sum that jumps past 200 from below 120 opens a new
        // stretch without a 0A FE for the old one. The entry's own duration is not carried into
        // the new sum, so the long mark cannot follow at once: one mark at most is due.
        if (sum_ >= kReStretchLimit && !last) {
            longMarkDue_ = true;
            sum_ = 0;
            return kReStretchMark;
        }
        if (sum_ >= kReLongStretch && longMarkDue_) {
            longMarkDue_ = false;
            return kReLongMark;
        }
        return std::nullopt;
    }

    // Whether 0A FE is due after the last entry, for a stretch that never ran long.
    [[nodiscard]] bool LongMarkDueAtEnd() const noexcept { return longMarkDue_; }

private:
    // Below 200 before each entry, so it never passes 199 + 255.
    std::int32_t sum_ = 0;
    bool longMarkDue_ = true;
};

}  // namespace tunewright
