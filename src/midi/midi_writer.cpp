/*
 * Turns a tune into the bytes of a one-track MIDI file, built wholly in memory. TrackWriter
 * gathers the track's events; time given to Wait stays pending until the next event writes it as
 * its delta time. WriteMidi puts the name, the file mark and the tempo first, then the entries,
 * and joins the track to the file header last, because the track's length must be known before its
 * events are copied in.
 */
#include "midi/midi_writer.h"

#include <initializer_list>
#include <span>

#include "midi/midi_layout.h"

namespace tunewright {

namespace {

using namespace midi;

class TrackWriter {
public:
    // Moves the time of the next event on by `ticks`.
    void Wait(std::uint32_t ticks) noexcept { delta_ += ticks; }

    void Meta(std::uint8_t type, std::span<const std::uint8_t> data) {
        Time();
        Bytes({kMeta, type});
        Number(static_cast<std::uint32_t>(data.size()));
        Bytes(data);
    }

    void Channel(std::uint8_t status, std::uint8_t key, std::uint8_t velocity) {
        Time();
        Bytes({status, key, velocity});
    }

    [[nodiscard]] const std::vector<std::uint8_t>& Events() const noexcept { return events_; }

private:
    // Must come first in an event. Clearing the pending time keeps one wait from being counted
    // again before the next event.
    void Time() {
        Number(delta_);
        delta_ = 0;
    }

    // A variable-length quantity: 7 bits a byte, most significant first, the last byte with its
    // top bit clear.
    void Number(std::uint32_t value) {
        std::uint8_t groups[5];
        int count = 0;
        // Runs at least once, so that 0 still gives one byte. 200 splits into the groups 0x48 and
        // 0x01 and is written as 81 48.
        do {
            groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1) {
            events_.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
        }
        events_.push_back(groups[0]);
    }

    void Bytes(std::initializer_list<std::uint8_t> bytes) {
        events_.insert(events_.end(), bytes.begin(), bytes.end());
    }
    void Bytes(std::span<const std::uint8_t> bytes) {
        events_.insert(events_.end(), bytes.begin(), bytes.end());
    }

    std::vector<std::uint8_t> events_;
    std::uint32_t delta_ = 0;
};

std::vector<std::uint8_t> Mark(std::uint8_t kind) {
    std::vector<std::uint8_t> mark(kMarkPrefix.begin(), kMarkPrefix.end());
    mark.push_back(kind);
    return mark;
}

// Appends the low `length` bytes of `value`; higher bits are dropped. 480,000 in 3 bytes gives 07
// 53 00.
void BigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int length) {
    for (int shift = 8 * (length - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

std::vector<std::uint8_t> WriteMidi(const Tune& tune) {
    const std::span<const std::uint8_t> name(
        reinterpret_cast<const std::uint8_t*>(tune.name.data()), tune.name.size());
    TrackWriter track;
    track.Meta(kTrackName, name);
    std::vector<std::uint8_t> fileMark = Mark(kFileMark);
    fileMark.push_back(kMarkVersion);
    fileMark.insert(fileMark.end(), tune.code.begin(), tune.code.end());
    fileMark.insert(fileMark.end(), name.begin(), name.end());
    track.Meta(kSequencerSpecific, fileMark);
    std::vector<std::uint8_t> tempo;
    BigEndian(tempo, kOwnTempo, 3);
    track.Meta(kSetTempo, tempo);

    const std::vector<std::uint8_t> entryMark = Mark(kEntryMark);
    const std::span<const NoteEntry> entries = tune.notes.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NoteEntry& entry = entries[i];
        // Two pauses in a row would merge into one delta time; a mark between them takes the first
        // one's time and leaves only the second's pending. Repeated notes get the mark as well.
        if (i > 0 && entries[i - 1].pitch == entry.pitch) {
            track.Meta(kSequencerSpecific, entryMark);
        }
        if (entry.pitch == kPausePitch) {
            track.Wait(entry.duration);
            continue;
        }
        const auto key = static_cast<std::uint8_t>(entry.pitch - kPitchToNote);
        track.Channel(kNoteOn, key, kOwnVelocity);
        track.Wait(entry.duration);
        track.Channel(kNoteOff, key, kOwnReleaseVelocity);
    }
    // Takes the time still pending, so a pause at the end of the tune keeps its length.
    track.Meta(kEndOfTrack, {});

    std::vector<std::uint8_t> file(kHeaderId.begin(), kHeaderId.end());
    BigEndian(file, kHeaderLength, 4);
    BigEndian(file, 0, 2);  // type 0
    BigEndian(file, 1, 2);  // one track
    BigEndian(file, kOwnDivision, 2);
    file.insert(file.end(), kTrackId.begin(), kTrackId.end());
    // Counts the events alone, without the track's identifier or this length field.
    BigEndian(file, static_cast<std::uint32_t>(track.Events().size()), 4);
    file.insert(file.end(), track.Events().begin(), track.Events().end());
    return file;
}

}  // namespace tunewright
