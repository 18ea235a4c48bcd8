// The values a tune is made of, shared by the reader, the writer and the batch commands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tunewright {

inline constexpr std::uint8_t kPausePitch = 64;
inline constexpr std::uint8_t kLowestPitch = 119;
inline constexpr std::uint8_t kHighestPitch = 164;
inline constexpr std::size_t kMaxNoteEntries = 2500;
inline constexpr std::size_t kMaxNameLength = 12;
inline constexpr std::size_t kCodeLength = 4;
// A duration byte counts time units of this many milliseconds.
inline constexpr std::uint64_t kUnitMs = 8;
// An entry lasts at most this many time units: a longer sound takes several entries.
inline constexpr std::uint8_t kLongestEntry = 255;

// One sound of a ringtone: a pitch code (64 for a pause, 119..164 for a note) and a duration
// counted in time units of 8 ms.
struct NoteEntry {
    std::uint8_t pitch = 0;
    std::uint8_t duration = 0;

    friend bool operator==(const NoteEntry&, const NoteEntry&) = default;
};

// The notes of one tune in source order, at most kMaxNoteEntries of them: an RE file holds no
// more. The entries live on the heap and grow with the tune, so a tune costs what it holds and
// may live on the stack; a table that is cleared keeps its room for the next tune.
class NoteTable {
public:
    // Answers false, and keeps the table as it was, when the table is already full.
    bool Append(NoteEntry entry) {
        if (entries_.size() == kMaxNoteEntries) {
            return false;
        }
        entries_.push_back(entry);
        return true;
    }

    void Clear() noexcept { entries_.clear(); }
    [[nodiscard]] bool Empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] std::size_t Size() const noexcept { return entries_.size(); }
    [[nodiscard]] const NoteEntry& Back() const noexcept { return entries_.back(); }
    [[nodiscard]] std::span<const NoteEntry> Entries() const noexcept { return entries_; }

private:
    std::vector<NoteEntry> entries_;
};

// How many entries `read` gives otherwise than `expected`, position by position, those that one
// has and the other lacks included: 0 when a text written from a tune reads back as that tune.
inline std::size_t DifferingEntries(std::span<const NoteEntry> read,
                                    std::span<const NoteEntry> expected) noexcept {
    const std::size_t common = read.size() < expected.size() ? read.size() : expected.size();
    std::size_t differing = read.size() + expected.size() - 2 * common;
    for (std::size_t i = 0; i < common; ++i) {
        differing += read[i] == expected[i] ? 0 : 1;
    }
    return differing;
}

// The entries that are pauses, the one-unit gaps between repeated notes among them.
inline std::size_t PausesIn(std::span<const NoteEntry> entries) noexcept {
    std::size_t pauses = 0;
    for (const NoteEntry& entry : entries) {
        pauses += entry.pitch == kPausePitch ? 1 : 0;
    }
    return pauses;
}

// Whether entries[i] (i < entries.size()) is the one-unit pause that reading puts between two
// equal notes: a {pause, 1} between two notes of one pitch. Writers leave such pauses out, as
// reading puts them back.
inline bool IsSeparatorPause(std::span<const NoteEntry> entries, std::size_t i) noexcept {
    return entries[i] == NoteEntry{kPausePitch, 1} && i > 0 && i + 1 < entries.size() &&
           entries[i - 1].pitch != kPausePitch && entries[i - 1].pitch == entries[i + 1].pitch;
}

// Appends one sound of `units` time units (none for 0) as reading makes it: in entries of at
// most kLongestEntry units, a note equal to the last entry after a one-unit pause (the one that
// IsSeparatorPause tells). Answers false when the table is full before the sound is all in; the
// entries that fitted stay.
inline bool AppendSound(NoteTable& notes, std::uint8_t pitch, std::uint64_t units) {
    if (units == 0) {
        return true;
    }
    if (pitch != kPausePitch && !notes.Empty() && notes.Back().pitch == pitch &&
        !notes.Append({kPausePitch, 1})) {
        return false;
    }
    for (std::uint64_t left = units; left > 0;) {
        const std::uint64_t piece = left < kLongestEntry ? left : kLongestEntry;
        if (!notes.Append({pitch, static_cast<std::uint8_t>(piece)})) {
            return false;
        }
        left -= piece;
    }
    return true;
}

// What the reader takes from one RTTL source and the writer puts into one RE file.
struct Tune {
    std::string name;                              // 0 to 12 bytes of the title, unchanged
    std::array<std::uint8_t, kCodeLength> code{};  // the title's first bytes, masked with 0xDF
    NoteTable notes;
};

}  // namespace tunewright
