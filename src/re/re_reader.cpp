#include "re/re_reader.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "re/re_frame.h"

namespace tunewright {

namespace {

constexpr std::uint8_t kMark = 0x0A;
constexpr std::uint8_t kStretchMark = 0x01;  // 0A 01: a new stretch of the stream begins
constexpr std::uint8_t kLongMark = 0xFE;     // 0A FE: the stretch has run for 120 units
constexpr std::size_t kClosingLength = 6;    // 0A 0A 40 2D 07 0B, then 0xFF and the fill

std::string Hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::string MarkName(std::uint8_t second) {
    return second == kStretchMark ? "0A 01" : "0A FE";
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes) noexcept {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

bool ValidPitch(std::uint8_t pitch) noexcept {
    return pitch == kPausePitch || (pitch >= kLowestPitch && pitch <= kHighestPitch);
}

// Where the closing bytes begin: before the closing's own 0xFF and the fill, all 0xFF, which
// the frame check has already found to be one to four bytes.
std::size_t ClosingOffset(std::span<const std::uint8_t> bytes) noexcept {
    std::size_t fill = 0;
    while (fill < 4 && bytes[bytes.size() - 1 - fill] == 0xFF) {
        ++fill;
    }
    return bytes.size() - fill - kClosingLength;
}

// The marks found before one entry (or after the last). The writer puts at most one there, so
// the first two tell whether the run is the writer's.
struct MarkRun {
    std::uint8_t kinds[2] = {};
    std::uint64_t offsets[2] = {};
    std::size_t count = 0;

    void Add(std::uint8_t kind, std::uint64_t offset) noexcept {
        if (count < 2) {
            kinds[count] = kind;
            offsets[count++] = offset;
        }
    }
};

// Follows the writer's rule for the marks while the entries are read, and notes the first place
// where the file's marks differ from it.
class MarkCheck {
public:
    explicit MarkCheck(ReFileDetails& details) : details_(details) {}

    // The marks before the entry at `offset` (of duration `duration`); `last` when it is the
    // stream's last entry.
    void BeforeEntry(const MarkRun& found, std::uint8_t duration, bool last, std::uint64_t offset) {
        // Two tests, as the writer makes them; the second can follow the first only when a
        // stretch starts with the sum at 0, so one mark at most is due.
        std::uint8_t due[2] = {};
        std::size_t dueCount = 0;
        sum_ += duration;
        if (sum_ >= 200 && !last) {
            due[dueCount++] = kStretchMark;
            pending_ = true;
            sum_ = 0;
        }
        if (sum_ >= 120 && pending_) {
            due[dueCount++] = kLongMark;
            pending_ = false;
        }
        Compare(found, due, dueCount, offset, "the entry");
    }

    void AfterLastEntry(const MarkRun& found, std::uint64_t closingOffset) {
        const std::uint8_t due[1] = {kLongMark};
        Compare(found, due, pending_ ? 1 : 0, closingOffset, "the closing bytes");
    }

private:
    void Compare(const MarkRun& found, const std::uint8_t* due, std::size_t dueCount,
                 std::uint64_t offset, const char* before) {
        if (!details_.marksAsWritten) {
            return;
        }
        for (std::size_t i = 0; i < std::max(found.count, dueCount); ++i) {
            if (i < found.count && i < dueCount && found.kinds[i] == due[i]) {
                continue;
            }
            details_.marksAsWritten = false;
            if (i < found.count) {
                Note("unexpected mark " + MarkName(found.kinds[i]) + " before " + before +
                         " at byte " + std::to_string(offset) +
                         (i < dueCount ? ", where the writer puts " + MarkName(due[i])
                                       : ", where the writer puts none"),
                     found.offsets[i]);
            } else {
                Note(std::string("no mark ") + MarkName(due[i]) + " before " + before +
                         ", where the writer puts one",
                     offset);
            }
            return;
        }
    }

    void Note(std::string reason, std::uint64_t offset) {
        details_.unexpectedMark.reason = std::move(reason);
        details_.unexpectedMark.offset = offset;
    }

    ReFileDetails& details_;
    std::int32_t sum_ = 0;
    bool pending_ = true;  // the head's 0A 01 opened the first stretch
};

class ReReader {
public:
    ReReader(std::span<const std::uint8_t> bytes, Tune& tune, ReadFailure& failure,
             ReFileDetails& details)
        : bytes_(bytes), tune_(tune), failure_(failure), details_(details) {}

    bool Read(std::int32_t& id) {
        tune_.name.clear();
        tune_.notes.Clear();
        details_ = ReFileDetails{};
        const std::size_t head = std::min(bytes_.size(), kReHeadBytes);
        const std::size_t tail = std::min(bytes_.size(), kReTailBytes);
        if (!CheckReFrame(bytes_.size(), bytes_.first(head), bytes_.last(tail), failure_)) {
            return false;
        }
        id = static_cast<std::int32_t>(BigEndian32(bytes_));
        std::copy_n(bytes_.begin() + 8, kCodeLength, tune_.code.begin());
        const std::size_t nameLength = ReNameLength(bytes_);
        tune_.name.assign(reinterpret_cast<const char*>(bytes_.data()) + 17, nameLength);
        return ReadStream(24 + nameLength, ClosingOffset(bytes_));
    }

private:
    bool Fail(std::string reason, std::uint64_t offset) {
        failure_.reason = std::move(reason);
        failure_.offset = offset;
        return false;
    }

    // Reads the entries and marks from `start` up to the closing bytes at `end`.
    bool ReadStream(std::size_t start, std::size_t end) {
        MarkCheck marks(details_);
        MarkRun run;
        // An entry is checked against the marks before it once the next element shows whether
        // it was the last one.
        bool held = false;
        NoteEntry heldEntry;
        std::size_t heldOffset = 0;
        MarkRun heldRun;

        std::size_t at = start;
        while (at < end) {
            if (at + 2 > end) {
                return Fail("the note stream ends inside an element, one byte " + Hex(bytes_[at]) +
                                " before the closing bytes",
                            at);
            }
            const std::uint8_t first = bytes_[at];
            const std::uint8_t second = bytes_[at + 1];
            if (first == kMark) {
                if (second == kMark) {
                    return Fail("the closing bytes 0A 0A come before the end of the note stream",
                                at);
                }
                if (second != kStretchMark && second != kLongMark) {
                    return Fail("0A " + Hex(second).substr(2) +
                                    " is not a mark (0A 01 or 0A FE) nor the closing bytes",
                                at);
                }
                run.Add(second, at);
                at += 2;
                continue;
            }
            if (!ValidPitch(first)) {
                return Fail("byte " + Hex(first) +
                                " cannot start an entry: a pitch code is 64 (a pause) or 119 to "
                                "164",
                            at);
            }
            if (second == 0) {
                return Fail("the entry's duration byte is 0, where 1 to 255 belong", at + 1);
            }
            if (!tune_.notes.Append({first, second})) {
                return Fail("the note stream holds more than " + std::to_string(kMaxNoteEntries) +
                                " entries",
                            at);
            }
            if (held) {
                marks.BeforeEntry(heldRun, heldEntry.duration, false, heldOffset);
            }
            held = true;
            heldEntry = {first, second};
            heldOffset = at;
            heldRun = run;
            run = MarkRun{};
            at += 2;
        }
        if (held) {
            marks.BeforeEntry(heldRun, heldEntry.duration, true, heldOffset);
        }
        marks.AfterLastEntry(run, end);

        details_.streamEntries = tune_.notes.Size();
        if (held && heldEntry.pitch == kPausePitch) {
            // Stands for the pause the writer left out; see ReFileDetails.
            if (!tune_.notes.Append({kPausePitch, 1})) {
                return Fail(
                    "the note stream holds 2500 entries and ends in a pause, which no "
                    "tune of at most 2500 entries gives",
                    heldOffset);
            }
            details_.pauseAdded = true;
        }
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    Tune& tune_;
    ReadFailure& failure_;
    ReFileDetails& details_;
};

}  // namespace

bool ReadReFile(std::span<const std::uint8_t> bytes, Tune& tune, std::int32_t& id,
                ReadFailure& failure, ReFileDetails& details) {
    return ReReader(bytes, tune, failure, details).Read(id);
}

bool ReadReFile(std::span<const std::uint8_t> bytes, Tune& tune, std::int32_t& id,
                ReadFailure& failure) {
    ReFileDetails details;
    return ReadReFile(bytes, tune, id, failure, details);
}

std::span<const NoteEntry> StreamEntries(const Tune& tune, const ReFileDetails& details) noexcept {
    return tune.notes.Entries().first(details.streamEntries);
}

std::uint64_t PlayingTimeMs(std::span<const NoteEntry> entries) noexcept {
    std::uint64_t units = 0;
    for (const NoteEntry& entry : entries) {
        units += entry.duration;
    }
    return units * 8;
}

}  // namespace tunewright
