// Reading an RE file back: its identifier and the tune it holds, with the whole layout checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/read_failure.h"
#include "tune/tune.h"

namespace tunewright {

// What a reading found beside the tune and its identifier.
struct ReFileDetails {
    // The entries of the file's note stream, in order. The tune holds these, and one more pause
    // when `pauseAdded` is set.
    std::size_t streamEntries = 0;
    // The stream ends with a pause. The writer leaves out a tune's last entry when it is a pause,
    // so a tune that ends in two pauses is written with one; the tune read back carries a
    // one-unit pause after the stream's entries to stand for the one left out, so that writing
    // it again gives the same file.
    bool pauseAdded = false;
    // Whether the marks 0A 01 and 0A FE stand exactly where WriteReFile puts them. When they do
    // not, `unexpectedMark` says which mark differs first, and where; the notes are read anyway.
    bool marksAsWritten = true;
    ReadFailure unexpectedMark;
};

// Reads the RE file `bytes` into `tune` and `id`. Answers true when the whole layout holds: the
// head (identifier, length field equal to the size, code, four zeros, name), the note stream of
// entries (pitch 64 or 119..164, duration 1..255, at most 2500) and marks, the closing bytes and
// the fill. Answers false otherwise, with `failure` saying what is wrong and at which byte.
//
// For every file that reads, WriteReFile(tune, id) gives `bytes` again unless the marks stand
// elsewhere than the writer puts them (details.marksAsWritten).
bool ReadReFile(std::span<const std::uint8_t> bytes, Tune& tune, std::int32_t& id,
                ReadFailure& failure, ReFileDetails& details);
bool ReadReFile(std::span<const std::uint8_t> bytes, Tune& tune, std::int32_t& id,
                ReadFailure& failure);

// The file's own entries: the tune's note table without the pause that reading added.
std::span<const NoteEntry> StreamEntries(const Tune& tune, const ReFileDetails& details) noexcept;

// How long `entries` play, in milliseconds: every duration unit is 8 ms.
std::uint64_t PlayingTimeMs(std::span<const NoteEntry> entries) noexcept;

}  // namespace tunewright
