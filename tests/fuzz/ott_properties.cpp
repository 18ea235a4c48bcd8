/*
 * Checks the ringing tone reader and writer against each other on one input. CheckOttReading reads
 * the input twice; a failure must name its place, and a success is written and read back twice in
 * a row, since the first writing may change entries but the second may not. Whether or not the
 * input read, DrawnTune then makes a tune from the same bytes for the writer. CheckWriting does
 * the writing and reading for all of these and hands back the tune it read.
 */
#include "fuzz/ott_properties.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "files/byte_source.h"
#include "ott/ott_reader.h"
#include "ott/ott_writer.h"
#include "support/tune_compare.h"

namespace tunewright::fuzz {

namespace {

using testing::SameTune;

struct Reading {
    bool read = false;
    std::unique_ptr<Tune> tune = std::make_unique<Tune>();
    std::vector<std::string> warnings;
    ReadFailure failure;
};

Reading Read(std::span<const std::uint8_t> input) {
    Reading reading;
    MemorySource source(input);
    reading.read = ReadOtt(source, *reading.tune, reading.warnings, reading.failure);
    return reading;
}

// The tune written as a ringing tone reads back, and the writer counted its differing entries
// right. Sets `back` to what it reads back as.
std::string CheckWriting(const Tune& tune, Reading& back) {
    const OttBytes ott = WriteOtt(tune, false);
    // Set before any check, so that after an answer of "" the caller can go on with the tune in
    // `back`.
    back = Read(ott.bytes);
    if (!back.read) {
        return "the tune written as a ringing tone does not read: " + Describe(back.failure);
    }
    // The recogniser gets at most the first 64 bytes, with the whole size given apart; a shorter
    // file is passed whole.
    if (!LooksLikeOtt({ott.bytes.data(), std::min<std::size_t>(ott.bytes.size(), 64)},
                      ott.bytes.size())) {
        return "the tune written as a ringing tone does not look like one";
    }
    // The entries are counted again from the two tables, so the writer's own count is not taken on
    // its word.
    if (DifferingEntries(back.tune->notes.Entries(), tune.notes.Entries()) !=
        ott.differingEntries) {
        return "the writer counts its differing entries wrong";
    }
    if (ott.warnings.empty() != (ott.differingEntries == 0)) {
        return "the writer warns of an exact tune, or says nothing of a changed one";
    }
    return "";
}

std::string CheckTune(const Tune& tune) {
    if (tune.name.size() > kMaxNameLength) {
        return "the name is longer than 12 bytes";
    }
    for (const NoteEntry& entry : tune.notes.Entries()) {
        const bool validPitch =
            entry.pitch == kPausePitch || (entry.pitch >= kLowestPitch && entry.pitch <= 161);
        if (!validPitch || entry.duration == 0) {
            return "the note table holds an entry that no ringing tone gives";
        }
    }
    return "";
}

// A tune drawn from the input, two bytes an entry: any pitch of the tune model, any duration.
Tune DrawnTune(std::span<const std::uint8_t> input) {
    // The values 0 to 45 of a byte modulo 47 count up from the lowest pitch, held to the highest,
    // and 46 asks for a pause: byte 47 gives the lowest pitch, byte 93 the pause. A duration of 0
    // becomes 1, because no entry may last nothing. An odd last byte is left out, and drawing
    // stops at the first entry the table refuses.
    Tune tune;
    tune.name = "Drawn";
    for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
        const std::uint8_t pitch = input[i] % 47 == 46
                                       ? kPausePitch
                                       : static_cast<std::uint8_t>(kLowestPitch + input[i] % 47);
        const auto duration = static_cast<std::uint8_t>(std::max<std::uint8_t>(input[i + 1], 1));
        if (!tune.notes.Append({std::min(pitch, kHighestPitch), duration})) {
            break;
        }
    }
    return tune;
}

}  // namespace

std::string CheckOttReading(std::span<const std::uint8_t> input) {
    const Reading first = Read(input);
    const Reading second = Read(input);
    if (first.read != second.read) {
        return "two readings disagree on success";
    }
    if (!first.read) {
        if (first.failure.reason.empty() || first.failure.reason != second.failure.reason ||
            first.failure.bit != second.failure.bit) {
            return "two failed readings give different reasons";
        }
        if (!first.failure.offset) {
            return "a failure without a place";
        }
        if (first.failure.bit) {
            // A bit equal to the size in bits passes, as the place where the input ends. For 3
            // bytes, bit 19 must come with offset 2, and bit 24, just past the end, with offset 3.
            if (*first.failure.bit > input.size() * 8 ||
                *first.failure.offset != *first.failure.bit / 8) {
                return "the failure's bit lies past the input, or not in its byte";
            }
        } else if (*first.failure.offset != kLargestOttFile) {
            return "a failure without a bit that is not the size limit";
        }
    } else {
        if (!LooksLikeOtt({input.data(), std::min<std::size_t>(input.size(), 64)}, input.size())) {
            return "a file that reads does not look like a ringing tone";
        }
        if (!SameTune(*first.tune, *second.tune) || first.warnings != second.warnings) {
            return "two readings give different tunes";
        }
        if (std::string problem = CheckTune(*first.tune); !problem.empty()) {
            return problem;
        }
        // `back` need not equal the first tune, as the writer may have to change entries;
        // CheckWriting only asks that it counts them rightly.
        Reading back;
        if (std::string problem = CheckWriting(*first.tune, back); !problem.empty()) {
            return problem;
        }
        // Our own file's tune is one tempo of natural notes: written again it comes back exactly.
        Reading again;
        if (std::string problem = CheckWriting(*back.tune, again); !problem.empty()) {
            return "written again: " + problem;
        }
        // (Unless it was cut at the entries a tune holds, maybe inside a long note.)
        if (back.tune->notes.Size() < kMaxNoteEntries && !SameTune(*again.tune, *back.tune)) {
            return "the tune of our own ringing tone does not come back exactly";
        }
    }
    // Runs for inputs that failed to read too, so bytes that are no ringing tone still exercise
    // the writer.
    Reading back;
    if (std::string problem = CheckWriting(DrawnTune(input), back); !problem.empty()) {
        return "the drawn tune: " + problem;
    }
    return "";
}

}  // namespace tunewright::fuzz
