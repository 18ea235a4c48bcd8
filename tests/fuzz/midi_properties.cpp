/*
 * Puts one input through the MIDI reader, the describer and the writer and answers with the first
 * broken property as text. CheckMidiReading reads the input twice with the same options. A failure
 * is held against the second reading's and against DescribeMidi's; a success goes through
 * CheckTune for its form and length, then CheckWritingBack for the way through the writer and
 * back. A last reading, with options worked out from the input's size, goes through the same two
 * helpers.
 */
#include "fuzz/midi_properties.h"

#include <memory>
#include <vector>

#include "midi/midi_reader.h"
#include "midi/midi_writer.h"
#include "support/tune_compare.h"

namespace tunewright::fuzz {

namespace {

using testing::SameTune;

// What one call of ReadMidi gave: `tune` and `report` are looked at when `read` is true, `failure`
// when it is false. The unique_ptr makes a Reading movable but not copyable, so two readings never
// share a tune.
struct Reading {
    bool read = false;
    std::unique_ptr<Tune> tune = std::make_unique<Tune>();
    MidiReport report;
    ReadFailure failure;
};

Reading Read(std::span<const std::uint8_t> input, const MidiOptions& options) {
    Reading reading;
    reading.read = ReadMidi(input, options, *reading.tune, reading.report, reading.failure);
    return reading;
}

std::string CheckTune(const Reading& reading) {
    const Tune& tune = *reading.tune;
    if (tune.name.size() > kMaxNameLength) {
        return "the name is longer than 12 bytes";
    }
    if (tune.notes.Size() > kMaxNoteEntries) {
        return "the note table holds more than 2500 entries";
    }
    bool allOneUnit = true;
    std::uint64_t units = 0;
    for (const NoteEntry& entry : tune.notes.Entries()) {
        const bool validPitch = entry.pitch == kPausePitch ||
                                (entry.pitch >= kLowestPitch && entry.pitch <= kHighestPitch);
        if (!validPitch || entry.duration == 0) {
            return "the note table holds an entry outside the notation";
        }
        allOneUnit = allOneUnit && entry.duration == 1;
        units += entry.duration;
    }
    if (units * 8 != reading.report.tuneLengthMs) {
        return "the report's length is not the tune's";
    }
    // Within a unit of the file, unless equal notes of one unit each needed pauses that no
    // entry could give time for.
    const std::uint64_t fileMs = reading.report.fileLengthMs;
    // A unit is 8 ms. For a file of 1000 ms, 124 to 126 units (992 to 1008 ms) pass; 123 units
    // (984 ms) are too short whatever the entries, and 127 units (1016 ms) pass only when each
    // entry lasts one unit. A tune cut at the entry limit is not measured, since its end is
    // missing.
    if (!reading.report.cutAtEntries &&
        (units * 8 + 8 < fileMs || (units * 8 > fileMs + 8 && !allOneUnit))) {
        return "the tune's length is more than a unit from the file's";
    }
    return "";
}

// The tune written as MIDI must read back exactly, as the same tune.
std::string CheckWritingBack(const Tune& tune) {
    const std::vector<std::uint8_t> midi = WriteMidi(tune);
    // The fallback title differs from the "fuzz" of the other readings, so a name supplied by the
    // fallback cannot pass for one carried by the file.
    const Reading back = Read(midi, {.fallbackTitle = "other"});
    if (!back.read) {
        return "the tune written as MIDI does not read: " + Describe(back.failure);
    }
    if (!back.report.exact || !back.report.warnings.empty()) {
        return "the tune written as MIDI is not read as ours";
    }
    return SameTune(tune, *back.tune) ? "" : "the tune written as MIDI reads back changed";
}

}  // namespace

std::string CheckMidiReading(std::span<const std::uint8_t> input) {
    const MidiOptions defaults{.fallbackTitle = "fuzz"};
    const Reading first = Read(input, defaults);
    const Reading second = Read(input, defaults);
    if (first.read != second.read) {
        return "two readings disagree on success";
    }
    MidiDescription description;
    ReadFailure describeFailure;
    const bool described = DescribeMidi(input, description, describeFailure);
    if (!first.read) {
        if (first.failure.reason.empty() || first.failure.reason != second.failure.reason ||
            first.failure.offset != second.failure.offset) {
            return "two failed readings give different reasons";
        }
        // An offset equal to the size passes, as the place just after the last byte. The size
        // limit's own value passes for any input.
        if (first.failure.offset && *first.failure.offset > input.size() &&
            *first.failure.offset != kLargestMidiFile) {
            return "the failure's offset lies past the input";
        }
        // A malformed file (with an offset) does not describe either; a file without notes to
        // take does.
        if (described != !first.failure.offset ||
            (!described && (describeFailure.reason != first.failure.reason ||
                            describeFailure.offset != first.failure.offset))) {
            return "describing and reading disagree: " + Describe(first.failure);
        }
    } else {
        if (!described) {
            return "a file that reads does not describe";
        }
        if (!LooksLikeMidi(input)) {
            return "a file that reads does not look like MIDI";
        }
        if (!SameTune(*first.tune, *second.tune) ||
            first.report.warnings != second.report.warnings) {
            return "two readings give different tunes";
        }
        if (std::string problem = CheckTune(first); !problem.empty()) {
            return problem;
        }
        if (std::string problem = CheckWritingBack(*first.tune); !problem.empty()) {
            return problem;
        }
        // The part the default names gives the same tune taken by its track and channel.
        if (first.report.part) {
            const Reading part = Read(input, {.track = first.report.part->track,
                                              .channel = first.report.part->channel,
                                              .fallbackTitle = "fuzz"});
            if (!part.read || !SameTune(*first.tune, *part.tune)) {
                return "the part the default takes reads differently by its track and channel";
            }
        }
    }

    // Options drawn from the input: a track, a channel or every part, a transposition, a start
    // and a time limit.
    const std::size_t size = input.size();
    // The moduli 2, 3, 5, 7, 11 and 13 share no factor, so sizes mix the options freely, and an
    // input gets the same options at every replay. A size of 30 gives track 1, channel 11,
    // transposition -18, 5 seconds and start 2; 30 % 11 is 8, so not every part.
    MidiOptions drawn{.fallbackTitle = "fuzz"};
    if (size % 2 == 0) {
        drawn.track = static_cast<int>(1 + size / 2 % 3);
    }
    if (size % 3 == 0) {
        drawn.channel = static_cast<int>(1 + size / 3 % 16);
    }
    if (size % 5 < 2) {
        drawn.transpose = static_cast<int>(size / 5 % 49) - 24;
    }
    if (size % 7 < 3) {
        drawn.seconds = static_cast<std::uint32_t>(1 + size / 7 % 20);
    }
    // Every part is asked for only when neither a track nor a channel was drawn, so the options do
    // not contradict each other.
    if (size % 11 < 4 && !drawn.track && !drawn.channel) {
        drawn.allParts = true;
    }
    if (size % 13 < 5) {
        drawn.start = static_cast<std::uint32_t>(size / 13 % 5);
    }
    const Reading withOptions = Read(input, drawn);
    // A failure here is no broken property: the drawn options may pick a track or channel without
    // notes.
    if (withOptions.read) {
        if (std::string problem = CheckTune(withOptions); !problem.empty()) {
            return "with options: " + problem;
        }
        if (drawn.seconds && withOptions.report.tuneLengthMs > *drawn.seconds * 1000ull) {
            return "with options: the tune is longer than the seconds asked for";
        }
        return CheckWritingBack(*withOptions.tune);
    }
    return "";
}

}  // namespace tunewright::fuzz
