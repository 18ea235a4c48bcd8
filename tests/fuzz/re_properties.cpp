/*
 * Checks the ways between RTTL text and RE files. CheckConversion starts from RTTL, writes the
 * tune as an RE file and gives that to CheckReFile, which reads it back and compares it with the
 * tune. CheckReReading starts from RE bytes and writes them again; CheckRttlRoundTrip takes RE
 * bytes through RTTL text and back. Each answers with the first broken property or "", and an
 * input that does not read is no problem in itself.
 */
#include "fuzz/re_properties.h"

#include <algorithm>
#include <cstdint>

#include "files/byte_source.h"
#include "files/memory_file.h"
#include "re/layout.h"
#include "re/re_frame.h"
#include "re/re_reader.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"
#include "rttl/rttl_writer.h"

namespace tunewright::fuzz {

namespace {

bool ValidPitch(std::uint8_t pitch) {
    return pitch == kPausePitch || (pitch >= kLowestPitch && pitch <= kHighestPitch);
}

// An identifier that varies with the input, so that every value of the field gets written.
std::int32_t IdentifierFor(std::span<const std::uint8_t> input) {
    // This is the 32-bit FNV-1a hash. It is worked out unsigned, where overflow wraps by
    // definition, and turned into a signed identifier only at the end. The same input gives the
    // same identifier, so a failure can be replayed.
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : input) {
        hash = (hash ^ byte) * 16777619u;
    }
    return static_cast<std::int32_t>(hash);
}

std::string CheckTune(const Tune& tune) {
    if (tune.name.size() > kMaxNameLength) {
        return "the name is longer than 12 bytes";
    }
    for (const char c : tune.name) {
        // Where char is signed, bytes from 0x80 up would be negative; as std::uint8_t they compare
        // as 128 to 255 and are refused by the upper bound.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte > 0x7F || byte == ':') {
            return "the name holds a byte the title loop skips";
        }
    }
    if (tune.notes.Size() > kMaxNoteEntries) {
        return "the note table holds more than 2500 entries";
    }
    for (const NoteEntry& entry : tune.notes.Entries()) {
        if (!ValidPitch(entry.pitch) || entry.duration == 0) {
            return "the note table holds an entry outside the notation";
        }
    }
    return "";
}

}  // namespace

std::string CheckReFile(std::span<const std::uint8_t> re, const Tune& tune,
                        std::int32_t currentId) {
    // The frame check as renumbering runs it: the size and a few bytes of each end.
    ReadFailure failure;
    // The two spans are clipped to the file's size, because first() and last() must not ask for
    // more than there is. In a short file they may overlap.
    if (!CheckReFrame(re.size(), re.first(std::min(re.size(), kReHeadBytes)),
                      re.last(std::min(re.size(), kReTailBytes)), failure)) {
        return "the frame check refuses the file: " + Describe(failure);
    }

    Tune read;
    std::int32_t id = 0;
    ReFileDetails details;
    if (!ReadReFile(re, read, id, failure, details)) {
        return "the file does not read back: " + Describe(failure);
    }
    // A file fresh from the writer must have its marks in place, whereas CheckReReading also
    // accepts files whose marks differ.
    if (!details.marksAsWritten) {
        return "the marks read back are not where the writer puts them: " +
               Describe(details.unexpectedMark);
    }
    if (id != currentId) {
        return "the identifier read back differs from the identifier";
    }
    if (read.name != tune.name || read.code != tune.code) {
        return "the name or the code read back differs from the tune's";
    }
    // Entry for entry, the tune's note table comes back, except a pause at its very end: the
    // file leaves that out, and reading stands a one-unit pause in for it when the entry before
    // it is a pause too.
    std::span<const NoteEntry> expected = tune.notes.Entries();
    // Only one closing pause is taken off, even when several stand in a row. A table of note,
    // pause, pause is expected back as note, pause.
    if (!expected.empty() && expected.back().pitch == kPausePitch) {
        expected = expected.first(expected.size() - 1);
    }
    const std::span<const NoteEntry> stream = StreamEntries(read, details);
    // With both ends given for each range, std::equal also compares the lengths, so a missing or
    // extra entry fails here.
    if (!std::equal(stream.begin(), stream.end(), expected.begin(), expected.end())) {
        return "the entries read back differ from the tune's note table";
    }
    // Looks at the table after the closing pause was taken off. Note, pause, pause leaves a pause
    // last, so reading must add one and hold 3 entries, 2 from the stream and 1 added. Note, pause
    // leaves the note last, so nothing may be added and 1 entry is held.
    const bool endsInPause = !expected.empty() && expected.back().pitch == kPausePitch;
    if (details.pauseAdded != endsInPause ||
        read.notes.Size() != stream.size() + (endsInPause ? 1 : 0)) {
        return "reading back stands in a pause for the one left out where it should not, or the "
               "reverse";
    }
    return "";
}

// A failed reading is judged on its reason, its place and the transposition it offers, and ends
// there. A tune that reads is also tried moved by some semitones, then written twice to compare
// the bytes, and the file is handed to CheckReFile.
std::string CheckConversion(std::span<const std::uint8_t> input) {
    struct Reading {
        bool ok = false;
        Tune tune;
        ReadFailure failure;
    };
    Reading first;
    Reading second;
    // Each reading gets a source of its own, since a source that has been read from no longer
    // stands at the start.
    MemorySource firstSource(input);
    first.ok = ReadRttl(firstSource, first.tune, first.failure);
    MemorySource secondSource(input);
    second.ok = ReadRttl(secondSource, second.tune, second.failure);

    if (first.ok != second.ok) {
        return "two readings of the same input disagree on success";
    }
    if (!first.ok) {
        if (first.failure.reason.empty()) {
            return "a failed reading gives no reason";
        }
        // The offset is optional, and an empty one compares as less than any number, so a failure
        // without a place passes. So does an offset equal to the size, the end of the input.
        if (first.failure.offset > input.size()) {
            return "a failed reading gives an offset past the end of the input";
        }
        if (first.failure.reason != second.failure.reason ||
            first.failure.offset != second.failure.offset) {
            return "two readings of the same input give different reasons";
        }
        // The move that a failure offers makes the whole tune read.
        if (first.failure.fittingTranspose) {
            Reading moved;
            MemorySource movedSource(input);
            if (!ReadRttl(movedSource, moved.tune, moved.failure,
                          {first.failure.fittingTranspose})) {
                return "the --transpose that a failure offers does not make the tune read: " +
                       Describe(moved.failure);
            }
            return CheckTune(moved.tune);
        }
        return "";
    }
    // Moved by any number of semitones, whatever reads is a well-formed tune.
    {
        Reading moved;
        MemorySource movedSource(input);
        // The hash is made unsigned before the remainder, which for a negative number would be
        // negative. The remainder is 0 to 254, so the move is -127 to 127; a remainder of 200
        // moves the tune up by 73.
        const auto transpose =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(IdentifierFor(input)) % 255) - 127;
        // A refused move is no problem, since a large one can push notes out of the range of
        // pitches.
        if (ReadRttl(movedSource, moved.tune, moved.failure, {transpose})) {
            if (std::string problem = CheckTune(moved.tune); !problem.empty()) {
                return "moved by " + std::to_string(transpose) + ": " + problem;
            }
        }
    }
    if (std::string problem = CheckTune(first.tune); !problem.empty()) {
        return problem;
    }

    // Both files get the same identifier, so a difference in their bytes can come only from the
    // tunes or the writer.
    const std::int32_t id = IdentifierFor(input);
    MemoryFile firstFile;
    WriteReFile(firstFile, first.tune, id);
    MemoryFile secondFile;
    WriteReFile(secondFile, second.tune, id);
    if (!std::equal(firstFile.Bytes().begin(), firstFile.Bytes().end(), secondFile.Bytes().begin(),
                    secondFile.Bytes().end())) {
        return "two conversions of the same input give different bytes";
    }
    // Checking the first file is enough, as the second was just found equal byte for byte.
    return CheckReFile(firstFile.Bytes(), first.tune, id);
}

// The input is taken as an RE file as it stands. What reads is written with its own identifier,
// compared with the input, and read once more.
std::string CheckReReading(std::span<const std::uint8_t> input) {
    struct Reading {
        bool ok = false;
        Tune tune;
        std::int32_t id = 0;
        ReadFailure failure;
        ReFileDetails details;
    };
    Reading first;
    Reading second;
    first.ok = ReadReFile(input, first.tune, first.id, first.failure, first.details);
    second.ok = ReadReFile(input, second.tune, second.id, second.failure, second.details);
    if (first.ok != second.ok) {
        return "two readings of the same RE file disagree on success";
    }
    if (!first.ok) {
        if (first.failure.reason.empty()) {
            return "a failed RE reading gives no reason";
        }
        if (first.failure.offset > input.size()) {
            return "a failed RE reading gives an offset past the end of the input";
        }
        if (first.failure.reason != second.failure.reason ||
            first.failure.offset != second.failure.offset) {
            return "two readings of the same RE file give different reasons";
        }
        return "";
    }
    // Any byte may stand in an RE file's name, so only the notes are held to the notation.
    if (first.tune.name.size() > kMaxNameLength) {
        return "an RE reading gives a name longer than 12 bytes";
    }
    for (const NoteEntry& entry : first.tune.notes.Entries()) {
        if (!ValidPitch(entry.pitch) || entry.duration == 0) {
            return "an RE reading gives an entry outside the notation";
        }
    }
    // The flag and the named mark must agree: a reason is there exactly when the marks are not as
    // written.
    if (first.details.marksAsWritten != first.details.unexpectedMark.reason.empty()) {
        return "an RE reading says the marks differ without naming one, or the reverse";
    }
    MemoryFile written;
    WriteReFile(written, first.tune, first.id);
    const bool same =
        std::equal(written.Bytes().begin(), written.Bytes().end(), input.begin(), input.end());
    // Both directions count. With the marks as the writer puts them, the rewritten file must equal
    // the input; with a mark elsewhere it must differ, or the reading reported a difference that
    // is not there.
    if (same != first.details.marksAsWritten) {
        return first.details.marksAsWritten
                   ? "an RE file read and written again gives other bytes"
                   : "an RE file with unexpected marks was written again unchanged";
    }
    // Even when the input's marks were unexpected, the rewritten file's must be as written, with
    // the tune and identifier unchanged.
    if (!ReadReFile(written.Bytes(), second.tune, second.id, second.failure, second.details) ||
        !second.details.marksAsWritten || second.id != first.id ||
        second.tune.name != first.tune.name || second.tune.code != first.tune.code ||
        !std::equal(second.tune.notes.Entries().begin(), second.tune.notes.Entries().end(),
                    first.tune.notes.Entries().begin(), first.tune.notes.Entries().end())) {
        return "the RE file written from a reading does not read back into the same tune";
    }
    return "";
}

std::string CheckRttlRoundTrip(std::span<const std::uint8_t> input, bool& exact) {
    // Cleared first, so that each early return leaves it false; a caller can rely on it without
    // having set it.
    exact = false;
    Tune tune;
    std::int32_t id = 0;
    ReadFailure failure;
    ReFileDetails details;
    // An RE file that does not read passes here, as judging its failure is the work of
    // CheckReReading.
    if (!ReadReFile(input, tune, id, failure, details)) {
        return "";
    }
    const RttlLine line = WriteRttl(tune, details.pauseAdded);
    MemorySource source(
        {reinterpret_cast<const std::uint8_t*>(line.text.data()), line.text.size()});
    // The text's tune replaces the one from the RE file, so the bytes written below come from the
    // text alone. Only `id` and `details` are kept from the first reading.
    if (!ReadRttl(source, tune, failure)) {
        return "the RTTL text of an RE file does not read: " + Describe(failure);
    }
    // Equal bytes can be asked for only if nothing was lost on the way: the entries and the title
    // went into the text unchanged, and the marks were where the writer will put them again.
    // Otherwise it is enough that the text reads.
    exact = line.differingEntries == 0 && !line.titleDiffers && details.marksAsWritten;
    if (!exact) {
        return "";
    }
    MemoryFile written;
    WriteReFile(written, tune, id);
    if (!std::equal(written.Bytes().begin(), written.Bytes().end(), input.begin(), input.end())) {
        return "the RTTL text of an RE file converts into other bytes: " + line.text;
    }
    return "";
}

}  // namespace tunewright::fuzz
