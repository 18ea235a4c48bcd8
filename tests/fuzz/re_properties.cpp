#include "fuzz/re_properties.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "files/byte_source.h"
#include "files/memory_file.h"
#include "re/re_reader.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"
#include "rttl/rttl_writer.h"

namespace tunewright::fuzz {

namespace {

constexpr std::uint8_t kMark = 0x0A;
constexpr std::array<std::uint8_t, 4> kHeadTrailer = {0x00, 0x02, 0xFC, 0x09};
constexpr std::array<std::uint8_t, 7> kClosing = {0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF};

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

bool ValidPitch(std::uint8_t pitch) {
    return pitch == kPausePitch || (pitch >= kLowestPitch && pitch <= kHighestPitch);
}

// An identifier that varies with the input, so that every value of the field gets written.
std::int32_t IdentifierFor(std::span<const std::uint8_t> input) {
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
    const std::size_t nameLength = tune.name.size();
    const std::size_t streamStart = 24 + nameLength;
    if (re.size() < streamStart + kClosing.size()) {
        return "the file is shorter than its head and closing bytes";
    }
    if (re.size() % 4 != 0) {
        return "the size is not a multiple of 4";
    }
    if (BigEndian32(re, 4) != re.size()) {
        return "the length field differs from the size";
    }
    if (BigEndian32(re, 0) != static_cast<std::uint32_t>(currentId)) {
        return "the identifier field differs from the identifier";
    }
    for (std::size_t i = 0; i < kCodeLength; ++i) {
        if (re[8 + i] != tune.code[i] || re[12 + i] != 0) {
            return "the code or the zeros after it are wrong";
        }
    }
    if (re[16] != nameLength + 1 || re[17 + nameLength] != 0) {
        return "the name's length byte or its terminating zero is wrong";
    }
    for (std::size_t i = 0; i < nameLength; ++i) {
        if (re[17 + i] != static_cast<std::uint8_t>(tune.name[i])) {
            return "the name differs from the tune's";
        }
    }
    for (std::size_t i = 0; i < kHeadTrailer.size(); ++i) {
        if (re[18 + nameLength + i] != kHeadTrailer[i]) {
            return "the bytes 00 02 FC 09 after the name are wrong";
        }
    }
    if (re[22 + nameLength] != kMark || re[23 + nameLength] != 0x01) {
        return "the head does not end with the mark 0A 01";
    }

    // The stream: entries, which never begin with 0A, and the marks between them; then the
    // closing bytes, which begin 0A 0A. A stretch of entries opens with 0A 01 once the durations
    // counted since the last one would reach 200 at an entry that is not the last (that entry
    // itself is not counted in the new stretch); 0A FE comes once per stretch, before the entry
    // at which the count reaches 120, or at the end of the stream.
    std::span<const NoteEntry> expected = tune.notes.Entries();
    if (!expected.empty() && expected.back().pitch == kPausePitch) {
        expected = expected.first(expected.size() - 1);
    }
    std::size_t entries = 0;
    std::int64_t counted = 0;
    bool longMarkDue = true;  // the head's 0A 01 opened a stretch
    std::uint8_t marks[2] = {};
    std::size_t markCount = 0;
    std::size_t at = streamStart;
    for (;; at += 2) {
        if (at + 2 > re.size()) {
            return "the note stream runs into the end of the file";
        }
        if (re[at] == kMark) {
            if (re[at + 1] == kMark) {
                break;
            }
            if ((re[at + 1] != 0x01 && re[at + 1] != 0xFE) || markCount == 2) {
                return "the note stream holds a malformed mark or too many in a row";
            }
            marks[markCount++] = re[at + 1];
            continue;
        }
        if (!ValidPitch(re[at]) || re[at + 1] == 0) {
            return "an entry has a pitch other than 64 or 119..164, or duration 0";
        }
        if (entries >= expected.size() || re[at] != expected[entries].pitch ||
            re[at + 1] != expected[entries].duration) {
            return "the entries differ from the tune's note table";
        }
        if (entries + 1 > kMaxNoteEntries) {
            return "the note stream holds more than 2500 entries";
        }
        counted += re[at + 1];
        std::uint8_t due[2] = {};
        std::size_t dueCount = 0;
        if (counted >= 200 && entries + 1 < expected.size()) {
            due[dueCount++] = 0x01;
            counted = 0;
            longMarkDue = true;
        }
        if (counted >= 120 && longMarkDue) {
            due[dueCount++] = 0xFE;
            longMarkDue = false;
        }
        if (markCount != dueCount || !std::equal(marks, marks + markCount, due)) {
            return "the marks before entry " + std::to_string(entries) + " are wrong";
        }
        markCount = 0;
        ++entries;
    }
    if (markCount != (longMarkDue ? 1u : 0u) || (longMarkDue && marks[0] != 0xFE)) {
        return "the marks after the last entry are wrong";
    }
    if (entries != expected.size()) {
        return "entries of the note table are missing from the stream";
    }
    if (re.size() - at < kClosing.size() ||
        !std::equal(kClosing.begin(), kClosing.end(), re.begin() + static_cast<long>(at))) {
        return "the closing bytes are wrong";
    }
    at += kClosing.size();
    if (re.size() - at > 3) {
        return "more than three fill bytes follow the closing bytes";
    }
    for (; at < re.size(); ++at) {
        if (re[at] != 0xFF) {
            return "a fill byte is not FF";
        }
    }
    return "";
}

std::string CheckConversion(std::span<const std::uint8_t> input) {
    struct Reading {
        bool ok = false;
        Tune tune;
        ReadFailure failure;
    };
    // A Tune holds its full note table: keep both off the stack.
    auto first = std::make_unique<Reading>();
    auto second = std::make_unique<Reading>();
    MemorySource firstSource(input);
    first->ok = ReadRttl(firstSource, first->tune, first->failure);
    MemorySource secondSource(input);
    second->ok = ReadRttl(secondSource, second->tune, second->failure);

    if (first->ok != second->ok) {
        return "two readings of the same input disagree on success";
    }
    if (!first->ok) {
        if (first->failure.reason.empty()) {
            return "a failed reading gives no reason";
        }
        if (first->failure.offset > input.size()) {
            return "a failed reading gives an offset past the end of the input";
        }
        if (first->failure.reason != second->failure.reason ||
            first->failure.offset != second->failure.offset) {
            return "two readings of the same input give different reasons";
        }
        return "";
    }
    if (std::string problem = CheckTune(first->tune); !problem.empty()) {
        return problem;
    }

    const std::int32_t id = IdentifierFor(input);
    MemoryFile firstFile;
    WriteReFile(firstFile, first->tune, id);
    MemoryFile secondFile;
    WriteReFile(secondFile, second->tune, id);
    if (!std::equal(firstFile.Bytes().begin(), firstFile.Bytes().end(), secondFile.Bytes().begin(),
                    secondFile.Bytes().end())) {
        return "two conversions of the same input give different bytes";
    }
    return CheckReFile(firstFile.Bytes(), first->tune, id);
}

std::string CheckReReading(std::span<const std::uint8_t> input) {
    struct Reading {
        bool ok = false;
        Tune tune;
        std::int32_t id = 0;
        ReadFailure failure;
        ReFileDetails details;
    };
    auto first = std::make_unique<Reading>();
    auto second = std::make_unique<Reading>();
    first->ok = ReadReFile(input, first->tune, first->id, first->failure, first->details);
    second->ok = ReadReFile(input, second->tune, second->id, second->failure, second->details);
    if (first->ok != second->ok) {
        return "two readings of the same RE file disagree on success";
    }
    if (!first->ok) {
        if (first->failure.reason.empty()) {
            return "a failed RE reading gives no reason";
        }
        if (first->failure.offset > input.size()) {
            return "a failed RE reading gives an offset past the end of the input";
        }
        if (first->failure.reason != second->failure.reason ||
            first->failure.offset != second->failure.offset) {
            return "two readings of the same RE file give different reasons";
        }
        return "";
    }
    // Any byte may stand in an RE file's name, so only the notes are held to the notation.
    if (first->tune.name.size() > kMaxNameLength) {
        return "an RE reading gives a name longer than 12 bytes";
    }
    for (const NoteEntry& entry : first->tune.notes.Entries()) {
        if (!ValidPitch(entry.pitch) || entry.duration == 0) {
            return "an RE reading gives an entry outside the notation";
        }
    }
    if (first->details.marksAsWritten != first->details.unexpectedMark.reason.empty()) {
        return "an RE reading says the marks differ without naming one, or the reverse";
    }
    MemoryFile written;
    WriteReFile(written, first->tune, first->id);
    const bool same =
        std::equal(written.Bytes().begin(), written.Bytes().end(), input.begin(), input.end());
    if (same != first->details.marksAsWritten) {
        return first->details.marksAsWritten
                   ? "an RE file read and written again gives other bytes"
                   : "an RE file with unexpected marks was written again unchanged";
    }
    if (!ReadReFile(written.Bytes(), second->tune, second->id, second->failure, second->details) ||
        !second->details.marksAsWritten || second->id != first->id ||
        second->tune.name != first->tune.name || second->tune.code != first->tune.code ||
        !std::equal(second->tune.notes.Entries().begin(), second->tune.notes.Entries().end(),
                    first->tune.notes.Entries().begin(), first->tune.notes.Entries().end())) {
        return "the RE file written from a reading does not read back into the same tune";
    }
    return "";
}

std::string CheckRttlRoundTrip(std::span<const std::uint8_t> input, bool& exact) {
    exact = false;
    auto tune = std::make_unique<Tune>();
    std::int32_t id = 0;
    ReadFailure failure;
    ReFileDetails details;
    if (!ReadReFile(input, *tune, id, failure, details)) {
        return "";
    }
    const RttlLine line = WriteRttl(*tune, details.pauseAdded);
    MemorySource source(
        {reinterpret_cast<const std::uint8_t*>(line.text.data()), line.text.size()});
    if (!ReadRttl(source, *tune, failure)) {
        return "the RTTL text of an RE file does not read: " + Describe(failure);
    }
    exact = line.differingEntries == 0 && !line.titleDiffers && details.marksAsWritten;
    if (!exact) {
        return "";
    }
    MemoryFile written;
    WriteReFile(written, *tune, id);
    if (!std::equal(written.Bytes().begin(), written.Bytes().end(), input.begin(), input.end())) {
        return "the RTTL text of an RE file converts into other bytes: " + line.text;
    }
    return "";
}

}  // namespace tunewright::fuzz
