/*
 * Checks what must hold when arbitrary bytes are read as iMelody. The input is read twice into
 * fresh results, which must agree. A failed reading then has its reason and position checked,
 * while a successful one has its tune and warnings checked before the tune is written as iMelody
 * and read back. Each check returns an empty string when it holds and a message otherwise, and the
 * first message ends the run.
 */
#include "fuzz/imelody_properties.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "files/byte_source.h"
#include "imelody/imelody_reader.h"
#include "imelody/imelody_writer.h"
#include "support/tune_compare.h"

namespace tunewright::fuzz {

namespace {

using testing::SameTune;

struct Reading {
    bool read = false;
    // Allocated from the start, so the tune can be dereferenced whether or not the reading
    // succeeds.
    std::unique_ptr<Tune> tune = std::make_unique<Tune>();
    std::vector<std::string> warnings;
    ReadFailure failure;
    ImelodyDetails details;
};

Reading Read(std::span<const std::uint8_t> input) {
    MemorySource source(input);
    Reading reading;
    reading.read =
        ReadImelody(source, *reading.tune, reading.warnings, reading.failure, reading.details);
    return reading;
}

std::string CheckTune(const Tune& tune) {
    if (tune.name.size() > kMaxNameLength) {
        return "the name is longer than 12 bytes";
    }
    if (tune.notes.Size() > kMaxNoteEntries) {
        return "the note table holds more than 2500 entries";
    }
    for (const NoteEntry& entry : tune.notes.Entries()) {
        // A pause is let through by its own value, apart from the range of pitches, but a duration
        // of zero is wrong for pauses and notes alike.
        const bool validPitch = entry.pitch == kPausePitch ||
                                (entry.pitch >= kLowestPitch && entry.pitch <= kHighestPitch);
        if (!validPitch || entry.duration == 0) {
            return "the note table holds an entry outside the notation";
        }
    }
    return "";
}

// Whether the format carries a tune that an iMelody file gave: one BEAT the writer may use, no
// staccato (which parts notes into a sound and a rest that may have no value of their own), no
// cut, and no rest of exactly 255 units before another rest (which reads like one long rest).
bool Carried(const Reading& reading) {
    const ImelodyDetails& details = reading.details;
    if (details.beat < 25 || details.beat > 900 || details.staccato || details.cut) {
        return false;
    }
    const std::span<const NoteEntry> entries = reading.tune->notes.Entries();
    // Starting at 1 lets tables of no or one entry pass. Pauses of 255 and then 10 units make the
    // tune not carried; 254 and then 10 do not.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i - 1] == NoteEntry{kPausePitch, 255} && entries[i].pitch == kPausePitch) {
            return false;
        }
    }
    return true;
}

// The tune written as iMelody reads back as the writer says: its name and code always, its
// entries but `differingEntries` of them, and all of them where the format carries the tune.
std::string CheckWritingBack(const Reading& reading) {
    const Tune& tune = *reading.tune;
    const ImelodyText out = WriteImelody(tune, false);
    const std::vector<std::uint8_t> text(out.text.begin(), out.text.end());
    // The probe gets at most 64 bytes; the minimum keeps `first` within a shorter text.
    if (!LooksLikeImelody(std::span(text).first(std::min<std::size_t>(64, text.size())))) {
        return "the tune written as iMelody does not look like iMelody";
    }
    const Reading back = Read(text);
    if (!back.read) {
        return "the tune written as iMelody does not read: " + Describe(back.failure);
    }
    if (back.tune->name != tune.name || back.tune->code != tune.code) {
        return "the tune written as iMelody reads back with another name";
    }
    // The count must match exactly: if the writer reports 2 differing entries and 3 differ on
    // reading back, that is a problem, and so is 1.
    if (DifferingEntries(back.tune->notes.Entries(), tune.notes.Entries()) !=
        out.differingEntries) {
        return "the tune written as iMelody differs in other entries than the writer counts";
    }
    if (out.differingEntries == 0 && !out.warnings.empty()) {
        return "an exact iMelody text comes with a warning";
    }
    // This holds one way only: a tune that Carried turns down may still come out exact.
    if (Carried(reading) && out.differingEntries != 0) {
        return "the tune written as iMelody is not exact though the format carries it";
    }
    return "";
}

}  // namespace

std::string CheckImelodyReading(std::span<const std::uint8_t> input) {
    const Reading first = Read(input);
    const Reading second = Read(input);
    if (first.read != second.read) {
        return "two readings disagree on success";
    }
    if (!first.read) {
        if (first.failure.reason.empty() || first.failure.reason != second.failure.reason ||
            first.failure.offset != second.failure.offset ||
            first.failure.line != second.failure.line) {
            return "two failed readings give different reasons";
        }
        // A failure must have an offset. For an input of 10 bytes, offset 10 is accepted, as a
        // failure at the very end, and 11 is not, unless it equals kLargestImelodyFile.
        if (!first.failure.offset || (*first.failure.offset > input.size() &&
                                      *first.failure.offset != kLargestImelodyFile)) {
            return "the failure's offset lies past the input";
        }
        if ((first.failure.line == 0) != (first.failure.column == 0) || first.failure.line == 1) {
            return "the failure's line and column do not go together";
        }
        return "";
    }
    if (!SameTune(*first.tune, *second.tune) || first.warnings != second.warnings) {
        return "two readings give different tunes";
    }
    if (std::string problem = CheckTune(*first.tune); !problem.empty()) {
        return problem;
    }
    if (std::ranges::any_of(first.warnings, [](const std::string& warning) {
            return warning.empty() || warning.find('\n') != std::string::npos;
        })) {
        return "a warning is not one line";
    }
    return CheckWritingBack(first);
}

}  // namespace tunewright::fuzz
