/*
 * Turns the bytes of an RE file into a tune and its identifier in one pass. The frame is checked
 * first, which makes the fixed fields and the closing's place safe to compute; then the stream is
 * walked two bytes at a time, entries going to the tune and marks to MarkCheck. A malformed
 * element ends the read with a failure, while a mark out of place is only noted in the details.
 * The two functions at the end work on the entries once they are read.
 */
#include "re/re_reader.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/read_failure.h"
#include "re/layout.h"
#include "re/re_frame.h"

namespace tunewright {

namespace {

// Only 01 and FE get here, since ReadMark refuses other second bytes; anything but 01 would be
// named 0A FE.
std::string MarkName(std::uint8_t second) {
    return second == kReStretchMark ? "0A 01" : "0A FE";
}

bool ValidPitch(std::uint8_t pitch) noexcept {
    return pitch == kPausePitch || (pitch >= kLowestPitch && pitch <= kHighestPitch);
}

// The marks found before one entry (or after the last). The writer puts at most one there, so
// the first two tell whether the run is the writer's.
struct MarkRun {
    std::uint8_t kinds[2] = {};
    std::uint64_t offsets[2] = {};
    std::size_t count = 0;

    // Marks after the second are dropped, so a count of 2 means two or more.
    void Add(std::uint8_t kind, std::uint64_t offset) noexcept {
        if (count < 2) {
            kinds[count] = kind;
            offsets[count++] = offset;
        }
    }
};

// Follows the marks' rule while the stream is read, and notes the first place where the file's
// marks differ from it. An entry is checked against the marks before it once the next element
// shows whether it was the last one.
class MarkCheck {
public:
    explicit MarkCheck(ReFileDetails& details) : details_(details) {}

    void Mark(std::uint8_t kind, std::uint64_t offset) noexcept { run_.Add(kind, offset); }

    // Runs one entry behind: the previous entry is now known not to be the last, so it is checked,
    // and the marks gathered since then are held with the new one. Emptying run_ keeps them from
    // counting again for the next entry.
    void Entry(std::uint8_t duration, std::uint64_t offset) {
        CheckHeld(false);
        held_ = true;
        heldDuration_ = duration;
        heldOffset_ = offset;
        heldRun_ = run_;
        run_ = MarkRun{};
    }

    // The closing bytes at `closingOffset` end the stream.
    void End(std::uint64_t closingOffset) {
        // The held entry goes first, because BeforeEntry may settle the long mark that
        // LongMarkDueAtEnd then asks about. In a stream without entries nothing is held, and 0A FE
        // is still due.
        CheckHeld(true);
        Compare(run_, rule_.LongMarkDueAtEnd() ? std::optional(kReLongMark) : std::nullopt,
                closingOffset, "the closing bytes");
    }

private:
    // BeforeEntry adds to the rule's sum, so it must run once per entry, in order, even after a
    // difference was noted. Durations 100, 100, 50 make 0A 01 due before the second entry, at sum
    // 200, and 0A FE at the end; were the second entry the last, 0A FE would be due before it
    // instead.
    void CheckHeld(bool last) {
        if (held_) {
            Compare(heldRun_, rule_.BeforeEntry(heldDuration_, last), heldOffset_, "the entry");
        }
    }

    void Compare(const MarkRun& found, std::optional<std::uint8_t> due, std::uint64_t offset,
                 const char* before) {
        // Only the first difference is kept, as one misplaced mark would otherwise be overwritten
        // by later ones.
        if (!details_.marksAsWritten) {
            return;
        }
        // The first mark found that is not the one due, or the due one missing.
        const std::size_t first = due && found.count > 0 && found.kinds[0] == *due ? 1 : 0;
        // Once the first mark has met the one due, nothing more is due. With 0A 01 due, the run 0A
        // 01, 0A FE reports the 0A FE as unexpected; a lone 0A FE is reported with 0A 01 as the
        // mark wanted; an empty run reports 0A 01 as missing.
        const std::optional<std::uint8_t> dueThere = first == 0 ? due : std::nullopt;
        if (first < found.count) {
            Note("unexpected mark " + MarkName(found.kinds[first]) + " before " + before +
                     " at byte " + std::to_string(offset) +
                     (dueThere ? ", where the writer puts " + MarkName(*dueThere)
                               : ", where the writer puts none"),
                 found.offsets[first]);
        } else if (dueThere) {
            Note("no mark " + MarkName(*dueThere) + " before " + before +
                     ", where the writer puts one",
                 offset);
        }
    }

    void Note(std::string reason, std::uint64_t offset) {
        details_.marksAsWritten = false;
        details_.unexpectedMark.reason = std::move(reason);
        details_.unexpectedMark.offset = offset;
    }

    ReFileDetails& details_;
    ReMarkRule rule_;
    MarkRun run_;
    // False until the first entry, so that the rule is not fed an entry that does not exist.
    bool held_ = false;
    std::uint8_t heldDuration_ = 0;
    std::uint64_t heldOffset_ = 0;
    MarkRun heldRun_;
};

// Good for one file: Read does not reset the state in marks_, so each read needs a new object.
class ReReader {
public:
    ReReader(std::span<const std::uint8_t> bytes, Tune& tune, ReadFailure& failure,
             ReFileDetails& details)
        : bytes_(bytes), tune_(tune), failure_(failure), details_(details), marks_(details) {}

    // The old name, notes and details are gone even when the frame fails, but `id` and the code
    // are then untouched. A failure in the stream leaves the new ones set, with the entries read
    // so far.
    bool Read(std::int32_t& id) {
        tune_.name.clear();
        tune_.notes.Clear();
        // Assigned in place, so marks_, which refers to the same object, starts from the reset
        // details too.
        details_ = ReFileDetails{};
        if (!CheckReFrame(bytes_, failure_)) {
            return false;
        }
        id = static_cast<std::int32_t>(ReadBigEndian32(bytes_.subspan(kReIdOffset)));
        std::copy_n(bytes_.begin() + kReCodeOffset, kCodeLength, tune_.code.begin());
        const std::size_t nameLength = ReNameLength(bytes_);
        tune_.name.assign(reinterpret_cast<const char*>(bytes_.data()) + kReNameOffset, nameLength);
        // The frame check found the closing bytes before a run of 0xFF at the end.
        const std::size_t closing = bytes_.size() - ReFfRunAtEnd(bytes_) - kReClosingBeforeFill;
        return ReadStream(ReStreamOffset(nameLength), closing);
    }

private:
    bool Fail(std::string reason, std::uint64_t offset) {
        failure_.reason = std::move(reason);
        failure_.offset = offset;
        return false;
    }

    // Reads the entries and marks from `start` up to the closing bytes at `end`.
    bool ReadStream(std::size_t start, std::size_t end) {
        // Marks and entries both take two bytes, so an odd stretch leaves one byte over. With a
        // start at 29 and the closing at 32, the element at 31 would take its second byte from the
        // closing.
        for (std::size_t at = start; at < end; at += 2) {
            if (at + 2 > end) {
                return Fail("the note stream ends inside an element, one byte " + Hex(bytes_[at]) +
                                " before the closing bytes",
                            at);
            }
            if (!(bytes_[at] == kReMark ? ReadMark(at) : ReadEntry(at))) {
                return false;
            }
        }
        marks_.End(end);
        // Counted before the added pause, so that StreamEntries can leave it out.
        details_.streamEntries = tune_.notes.Size();
        // ReStreamEntries drops a closing pause, so a stream still ending in one came from a table
        // with another after it. A table ending in pauses of 10 and 5 units comes back ending in
        // 10 and 1.
        if (details_.streamEntries > 0 && tune_.notes.Back().pitch == kPausePitch) {
            // Stands for the pause the writer left out; see ReFileDetails.
            if (!tune_.notes.Append({kPausePitch, 1})) {
                return Fail(
                    "the note stream holds 2500 entries and ends in a pause, which no "
                    "tune of at most 2500 entries gives",
                    lastEntry_);
            }
            details_.pauseAdded = true;
        }
        return true;
    }

    bool ReadMark(std::size_t at) {
        const std::uint8_t second = bytes_[at + 1];
        if (second == kReMark) {
            return Fail("the closing bytes 0A 0A come before the end of the note stream", at);
        }
        if (second != kReStretchMark && second != kReLongMark) {
            return Fail("0A " + Hex(second).substr(2) +
                            " is not a mark (0A 01 or 0A FE) nor the closing bytes",
                        at);
        }
        // Whether the mark belongs here is settled later, when the entry after it or the closing
        // is checked.
        marks_.Mark(second, at);
        return true;
    }

    bool ReadEntry(std::size_t at) {
        const NoteEntry entry = {bytes_[at], bytes_[at + 1]};
        if (!ValidPitch(entry.pitch)) {
            return Fail("byte " + Hex(entry.pitch) +
                            " cannot start an entry: a pitch code is 64 (a pause) or 119 to 164",
                        at);
        }
        if (entry.duration == 0) {
            return Fail("the entry's duration byte is 0, where 1 to 255 belong", at + 1);
        }
        if (!tune_.notes.Append(entry)) {
            return Fail(
                "the note stream holds more than " + std::to_string(kMaxNoteEntries) + " entries",
                at);
        }
        marks_.Entry(entry.duration, at);
        // Kept for ReadStream's failure on the added pause, which has no byte of its own in the
        // file to point to.
        lastEntry_ = at;
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    Tune& tune_;
    ReadFailure& failure_;
    ReFileDetails& details_;
    MarkCheck marks_;
    std::size_t lastEntry_ = 0;
};

}  // namespace

bool ReadReFile(std::span<const std::uint8_t> bytes, Tune& tune, std::int32_t& id,
                ReadFailure& failure, ReFileDetails& details) {
    return ReReader(bytes, tune, failure, details).Read(id);
}

// Drops the details, so a caller cannot tell an added pause or a misplaced mark from a successful
// read.
bool ReadReFile(std::span<const std::uint8_t> bytes, Tune& tune, std::int32_t& id,
                ReadFailure& failure) {
    ReFileDetails details;
    return ReadReFile(bytes, tune, id, failure, details);
}

// `details` must come from reading this same tune, with no entries removed since: first() needs a
// count within the table.
std::span<const NoteEntry> StreamEntries(const Tune& tune, const ReFileDetails& details) noexcept {
    return tune.notes.Entries().first(details.streamEntries);
}

// Given StreamEntries rather than the whole table, the sum leaves out the added one-unit pause. No
// entries give 0.
std::uint64_t PlayingTimeMs(std::span<const NoteEntry> entries) noexcept {
    std::uint64_t units = 0;
    for (const NoteEntry& entry : entries) {
        units += entry.duration;
    }
    return units * kUnitMs;
}

}  // namespace tunewright
