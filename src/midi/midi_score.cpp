#include "midi/midi_score.h"

#include <algorithm>

#include "common/read_failure.h"
#include "midi/midi_layout.h"
#include "midi/midi_reader.h"

namespace tunewright::midi {

namespace {

std::uint32_t BigEndian(std::span<const std::uint8_t> bytes) noexcept {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The notes of one channel and key waiting for their note-off, first in first out: a second
// note-on of a sounding key is a note of its own, ended by the next note-off. The queue is a
// list through the notes' own indices, so that an empty one costs nothing.
constexpr std::uint32_t kNoNote = 0xFFFFFFFF;

struct Waiting {
    std::uint32_t first = kNoNote;
    std::uint32_t last = kNoNote;
};

class ScoreParser {
public:
    ScoreParser(std::span<const std::uint8_t> bytes, Score& score, ReadFailure& failure)
        : bytes_(bytes), score_(score), failure_(failure) {}

    bool Parse() {
        score_ = Score{};
        if (bytes_.size() > kLargestMidiFile) {
            return Fail("the file is larger than " + std::to_string(kLargestMidiFile >> 20) +
                            " MiB, far more than a song's MIDI file",
                        kLargestMidiFile);
        }
        if (!ParseHeader()) {
            return false;
        }
        std::size_t at = kHeaderChunkBytes;
        std::size_t track = 0;
        while (track < score_.trackCount) {
            if (bytes_.size() - at < kChunkHeadBytes) {
                return Fail("the header announces " + std::to_string(score_.trackCount) +
                                " tracks, but the file ends after " + std::to_string(track),
                            bytes_.size());
            }
            const std::uint32_t length = BigEndian(bytes_.subspan(at + 4, 4));
            const std::size_t body = at + kChunkHeadBytes;
            if (length > bytes_.size() - body) {
                return Fail("the chunk's length field says " + std::to_string(length) +
                                " bytes, but the file ends " +
                                std::to_string(bytes_.size() - body) + " bytes after it",
                            at + 4);
            }
            // Chunks of other kinds may stand between the tracks; they are skipped.
            if (StartsWith(bytes_.subspan(at), kTrackId)) {
                if (!ParseTrack(static_cast<std::uint16_t>(track), body, body + length)) {
                    return false;
                }
                ++track;
            }
            at = body + length;
        }
        std::stable_sort(
            score_.tempos.begin(), score_.tempos.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        std::sort(score_.entryMarks.begin(), score_.entryMarks.end());
        return true;
    }

private:
    bool Fail(std::string reason, std::uint64_t offset) {
        failure_.reason = std::move(reason);
        failure_.offset = offset;
        failure_.line = 0;
        failure_.column = 0;
        return false;
    }

    bool ParseHeader() {
        if (!StartsWith(bytes_, kHeaderId)) {
            return Fail("not a MIDI file: it does not begin with \"MThd\"", 0);
        }
        if (bytes_.size() < kHeaderChunkBytes) {
            return Fail("the file ends inside its header chunk", bytes_.size());
        }
        if (BigEndian(bytes_.subspan(4, 4)) != kHeaderLength) {
            return Fail("the header chunk's length is " +
                            std::to_string(BigEndian(bytes_.subspan(4, 4))) + ", not 6",
                        4);
        }
        const std::uint32_t type = BigEndian(bytes_.subspan(8, 2));
        if (type == 2) {
            return Fail(
                "type 2 files (independent patterns, each with its own time) are not read; "
                "type 0 and 1 are",
                8);
        }
        if (type > 2) {
            return Fail("the file's type is " + std::to_string(type) + ", not 0, 1 or 2", 8);
        }
        score_.type = static_cast<int>(type);
        score_.trackCount = BigEndian(bytes_.subspan(10, 2));
        const auto division = static_cast<std::uint16_t>(BigEndian(bytes_.subspan(12, 2)));
        if ((division & kSmpteDivision) != 0) {
            return Fail(
                "the file counts time in SMPTE frames, which is not read; only ticks per quarter "
                "note are",
                12);
        }
        if (division == 0) {
            return Fail("the division is 0 ticks per quarter note", 12);
        }
        score_.ticksPerQuarter = division;
        return true;
    }

    // Reads a variable-length quantity at `at`, before `end`: at most four bytes.
    bool ReadNumber(std::size_t& at, std::size_t end, std::uint32_t& value) {
        const std::size_t start = at;
        value = 0;
        for (int count = 0; count < 4; ++count) {
            if (at == end) {
                return FailAtTrackEnd(end);
            }
            const std::uint8_t byte = bytes_[at++];
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        return Fail("a variable-length number runs longer than 4 bytes", start);
    }

    bool FailAtTrackEnd(std::size_t end) { return Fail("the track ends inside an event", end); }

    // Counts one more note, tempo change or mark to keep, the event at `at`; answers false past
    // the bound.
    bool KeepOneMore(std::size_t at) {
        if (++kept_ <= kMostMidiEvents) {
            return true;
        }
        return Fail("the file holds more than " + std::to_string(kMostMidiEvents) +
                        " notes, tempo changes and marks, far more than a song's MIDI file",
                    at);
    }

    // Reads the track chunk's events in [at, end), up to its End of Track event if it has one.
    bool ParseTrack(std::uint16_t track, std::size_t at, std::size_t end) {
        score_.trackNames.emplace_back();
        std::uint64_t tick = 0;
        std::uint8_t runningStatus = 0;
        bool endOfTrack = false;
        while (at < end && !endOfTrack) {
            std::uint32_t delta = 0;
            if (!ReadNumber(at, end, delta)) {
                return false;
            }
            tick += delta;
            if (!ParseEvent(track, at, end, tick, runningStatus, endOfTrack)) {
                return false;
            }
        }
        EndSoundingNotes(tick);
        score_.endTick = std::max(score_.endTick, tick);
        return true;
    }

    // Reads the event at `at`, after its delta time, at `tick`: a meta event, a system exclusive
    // message or a channel message, which becomes the running status.
    bool ParseEvent(std::uint16_t track, std::size_t& at, std::size_t end, std::uint64_t tick,
                    std::uint8_t& runningStatus, bool& endOfTrack) {
        if (at == end) {
            return FailAtTrackEnd(end);
        }
        const std::size_t eventStart = at;
        std::uint8_t status = 0;
        if (!ReadStatus(at, runningStatus, status)) {
            return false;
        }
        if (status == kMeta) {
            return ParseMeta(at, end, tick, endOfTrack);
        }
        if (status == kSysEx || status == kSysExContinued) {
            return SkipSysEx(at, end);
        }
        if (status >= 0xF0) {
            return Fail("the status byte " + Hex(status) +
                            " is a system message, which has no place in a file",
                        eventStart);
        }
        runningStatus = status;
        return ParseChannelMessage(track, status, at, end, tick);
    }

    // The status of the event at `at`: its first byte, read, or before a data byte the running
    // status, the data bytes being those of another message like the last one. Meta and system
    // exclusive events leave the running status as it was: some files rely on that, and no
    // well-formed file reads differently for it.
    bool ReadStatus(std::size_t& at, std::uint8_t runningStatus, std::uint8_t& status) {
        status = bytes_[at];
        if (status >= 0x80) {
            ++at;
            return true;
        }
        if (runningStatus == 0) {
            return Fail("a data byte " + Hex(status) +
                            " where an event should begin, with no earlier status to repeat",
                        at);
        }
        status = runningStatus;
        return true;
    }

    // A system exclusive message, passed over: its length, then its bytes.
    bool SkipSysEx(std::size_t& at, std::size_t end) {
        std::uint32_t length = 0;
        if (!ReadNumber(at, end, length)) {
            return false;
        }
        if (length > end - at) {
            return FailAtTrackEnd(end);
        }
        at += length;
        return true;
    }

    // Notes never turned off end with their track, at `tick`.
    void EndSoundingNotes(std::uint64_t tick) {
        if (openNotes_ == 0) {
            return;
        }
        for (Waiting& waiting : waiting_) {
            for (std::uint32_t note = waiting.first; note != kNoNote; note = next_[note]) {
                score_.notes[note].end = tick;
            }
            waiting = {};
        }
        openNotes_ = 0;
    }

    bool ParseChannelMessage(std::uint16_t track, std::uint8_t status, std::size_t& at,
                             std::size_t end, std::uint64_t tick) {
        const std::uint8_t kind = status & 0xF0;
        const std::size_t dataBytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        if (dataBytes > end - at) {
            return FailAtTrackEnd(end);
        }
        for (std::size_t i = 0; i < dataBytes; ++i) {
            if (bytes_[at + i] >= 0x80) {
                return Fail("the data byte " + Hex(bytes_[at + i]) + " is above 0x7F", at + i);
            }
        }
        const std::uint8_t key = bytes_[at];
        const std::uint8_t velocity = dataBytes == 2 ? bytes_[at + 1] : 0;
        at += dataBytes;
        const auto channel = static_cast<std::uint8_t>(status & 0x0F);
        Waiting& waiting = waiting_[std::size_t{channel} * 128 + key];
        if (kind == kNoteOn && velocity > 0) {
            if (!KeepOneMore(at - dataBytes)) {
                return false;
            }
            const auto note = static_cast<std::uint32_t>(score_.notes.size());
            score_.notes.push_back({tick, tick, track, channel, key});
            next_.push_back(kNoNote);
            (waiting.last == kNoNote ? waiting.first : next_[waiting.last]) = note;
            waiting.last = note;
            ++openNotes_;
        } else if ((kind == kNoteOff || kind == kNoteOn) && waiting.first != kNoNote) {
            // A note-off of a key that is not sounding ends nothing.
            score_.notes[waiting.first].end = tick;
            waiting.first = next_[waiting.first];
            if (waiting.first == kNoNote) {
                waiting.last = kNoNote;
            }
            --openNotes_;
        }
        return true;
    }

    bool ParseMeta(std::size_t& at, std::size_t end, std::uint64_t tick, bool& endOfTrack) {
        if (at == end) {
            return FailAtTrackEnd(end);
        }
        const std::size_t typeAt = at;
        const std::uint8_t type = bytes_[at++];
        std::uint32_t length = 0;
        if (!ReadNumber(at, end, length)) {
            return false;
        }
        if (length > end - at) {
            return FailAtTrackEnd(end);
        }
        const std::span<const std::uint8_t> data = bytes_.subspan(at, length);
        at += length;
        switch (type) {
            case kEndOfTrack:
                endOfTrack = true;
                break;
            case kSetTempo:
                if (length != 3) {
                    return Fail(
                        "a Set Tempo event holds " + std::to_string(length) + " bytes, not 3",
                        typeAt);
                }
                if (!KeepOneMore(typeAt)) {
                    return false;
                }
                score_.tempos.push_back({tick, BigEndian(data)});
                break;
            case kTrackName:
                if (!score_.trackNames.back()) {
                    score_.trackNames.back().emplace(data.begin(), data.end());
                }
                break;
            case kSequencerSpecific:
                return NoteMark(data, tick, typeAt);
            default:
                break;
        }
        return true;
    }

    // Other programs' sequencer-specific events, and marks of ours too short to be whole, are
    // passed over like any event the reader does not need. Answers false past the bound.
    bool NoteMark(std::span<const std::uint8_t> data, std::uint64_t tick, std::size_t at) {
        if (!StartsWith(data, kMarkPrefix) || data.size() == kMarkPrefix.size()) {
            return true;
        }
        const std::uint8_t kind = data[kMarkPrefix.size()];
        const std::span<const std::uint8_t> rest = data.subspan(kMarkPrefix.size() + 1);
        if (kind == kEntryMark) {
            if (!KeepOneMore(at)) {
                return false;
            }
            score_.entryMarks.push_back(tick);
        } else if (kind == kFileMark && rest.size() >= 5 && rest[0] == kMarkVersion &&
                   !score_.ownMark) {
            OwnMark& mark = score_.ownMark.emplace();
            std::copy_n(rest.begin() + 1, mark.code.size(), mark.code.begin());
            mark.name.assign(rest.begin() + 5, rest.end());
        }
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    Score& score_;
    ReadFailure& failure_;
    std::array<Waiting, 16 * 128> waiting_{};  // by channel and key
    std::vector<std::uint32_t> next_;          // by note: the next one waiting on its key
    std::size_t openNotes_ = 0;
    std::size_t kept_ = 0;  // notes, tempo changes and marks
};

std::uint64_t Saturated(std::uint64_t value) noexcept {
    return std::min(value, kFarMicroseconds);
}

}  // namespace

bool ParseScore(std::span<const std::uint8_t> bytes, Score& score, ReadFailure& failure) {
    return ScoreParser(bytes, score, failure).Parse();
}

TempoMap::TempoMap(const Score& score) : ticksPerQuarter_(score.ticksPerQuarter) {
    segments_.push_back({0, 0, kDefaultTempo});
    for (const TempoChange& change : score.tempos) {
        if (change.tick == segments_.back().tick) {
            segments_.back().tempo = change.microsecondsPerQuarter;
        } else {
            const std::uint64_t at = Microseconds(change.tick);
            segments_.push_back({change.tick, at, change.microsecondsPerQuarter});
        }
    }
}

std::uint64_t TempoMap::Microseconds(std::uint64_t tick) const noexcept {
    const auto after = std::upper_bound(
        segments_.begin(), segments_.end(), tick,
        [](std::uint64_t value, const Segment& segment) { return value < segment.tick; });
    const Segment& segment = *(after - 1);
    const std::uint64_t ticks = tick - segment.tick;
    // A tempo has 24 bits: below 2^39 ticks the product fits, and beyond them the time is far.
    if (ticks >= (std::uint64_t{1} << 39)) {
        return kFarMicroseconds;
    }
    return Saturated(segment.microseconds + ticks * segment.tempo / ticksPerQuarter_);
}

}  // namespace tunewright::midi
