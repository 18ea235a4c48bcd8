#include "midi/midi_reader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace tunewright {
namespace {

using testing::Bytes;
using Entries = std::vector<NoteEntry>;

void Append32(Bytes& bytes, std::size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A Standard MIDI File of `type` with `division` around the event bytes of each track; the
// chunk heads and lengths are added.
Bytes Smf(int type, std::uint16_t division, std::initializer_list<Bytes> tracks) {
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    file.push_back(0);
    file.push_back(static_cast<std::uint8_t>(type));
    file.push_back(0);
    file.push_back(static_cast<std::uint8_t>(tracks.size()));
    file.push_back(static_cast<std::uint8_t>(division >> 8));
    file.push_back(static_cast<std::uint8_t>(division));
    for (const Bytes& events : tracks) {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        Append32(file, events.size());
        file.insert(file.end(), events.begin(), events.end());
    }
    return file;
}

// At 96 ticks a quarter and 480,000 us a quarter, 12 ticks are one 8 ms unit.
const Bytes kTempo480000 = {0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00};

struct Reading {
    bool read = false;
    Tune tune;
    MidiReport report;
    ReadFailure failure;

    [[nodiscard]] Entries EntriesRead() const {
        return {tune.notes.Entries().begin(), tune.notes.Entries().end()};
    }
};

Reading Read(const Bytes& bytes, const MidiOptions& options = {}) {
    Reading reading;
    reading.read = ReadMidi(bytes, options, reading.tune, reading.report, reading.failure);
    return reading;
}

Bytes Fixture(const std::string& name) {
    return testing::ReadFile(std::string(TUNEWRIGHT_TEST_DATA) + "/midi/" + name);
}

TEST(MidiReader, RefusesMalformedFilesAtTheOffendingByte) {
    struct Case {
        const char* label;
        Bytes bytes;
        const char* reason;
        std::uint64_t offset;
    };
    const Bytes note = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40};
    Bytes twoTracksAnnounced = Smf(0, 96, {note});
    twoTracksAnnounced[11] = 2;
    Bytes chunkTooLong = Smf(0, 96, {note});
    chunkTooLong[21] = 9;
    const Case cases[] = {
        {"not a MIDI file", testing::ToBytes("Mthd:d=4,o=5,b=90:c"), "does not begin", 0},
        {"header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "inside its header", 10},
        {"header length 7",
         {'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 0, 0, 0, 0, 96, 0},
         "length is 7, not 6",
         4},
        {"type 2", Smf(2, 96, {note}), "type 2 files", 8},
        {"type 3", Smf(3, 96, {note}), "type is 3", 8},
        {"SMPTE time", Smf(0, 0xE728, {note}), "SMPTE", 12},
        {"division 0", Smf(0, 0, {note}), "0 ticks", 12},
        {"a track missing", twoTracksAnnounced, "announces 2 tracks", twoTracksAnnounced.size()},
        {"chunk longer than the file", chunkTooLong, "length field says 9", 18},
        {"number of 5 bytes", Smf(0, 96, {{0x81, 0x82, 0x83, 0x84, 0x05, 0x90, 0x3C, 0x40}}),
         "longer than 4 bytes", 22},
        {"data byte with no status", Smf(0, 96, {{0x00, 0x3C, 0x40}}), "no earlier status", 23},
        {"status byte as data", Smf(0, 96, {{0x00, 0x90, 0x3C, 0x90}}), "above 0x7F", 25},
        {"system message", Smf(0, 96, {{0x00, 0xF2, 0x01, 0x02}}), "system message", 23},
        {"event cut by the track's end", Smf(0, 96, {{0x00, 0x90, 0x3C}}), "inside an event", 25},
        {"meta longer than the track", Smf(0, 96, {{0x00, 0xFF, 0x03, 0x05, 'a', 'b'}}),
         "inside an event", 28},
        {"sysex longer than the track", Smf(0, 96, {{0x00, 0xF0, 0x05, 0x7E, 0xF7}}),
         "inside an event", 27},
        {"Set Tempo of 2 bytes", Smf(0, 96, {{0x00, 0xFF, 0x51, 0x02, 0x07, 0x53}}),
         "Set Tempo event holds 2 bytes", 24},
    };
    for (const Case& c : cases) {
        const Reading reading = Read(c.bytes);
        EXPECT_FALSE(reading.read) << c.label;
        EXPECT_NE(reading.failure.reason.find(c.reason), std::string::npos)
            << c.label << ": " << reading.failure.reason;
        EXPECT_EQ(reading.failure.offset, c.offset) << c.label;
    }

    Bytes huge(kLargestMidiFile + 1, 0);
    const Bytes head = Smf(0, 96, {note});
    std::copy(head.begin(), head.end(), huge.begin());
    const Reading reading = Read(huge);
    EXPECT_FALSE(reading.read);
    EXPECT_EQ(reading.failure.offset, kLargestMidiFile) << reading.failure.reason;
}

// A file of millions of events costs no more than the bound's worth: it is refused at the first
// note, tempo change or mark past the bound, whatever mix of them leads there. One track holds
// the events from byte 22 on.
TEST(MidiReader, RefusesMoreEventsThanASongHolds) {
    // Note-ons never turned off, three bytes each with running status, as many as 8 MiB hold.
    // Note i's key at 2 + 3i, its velocity after it, then the next note's time.
    Bytes notes((kLargestMidiFile - 22 - 1) / 3 * 3 + 1, 0x40);
    notes[0] = 0x00;
    notes[1] = 0x90;
    for (std::size_t at = 2; at < notes.size(); at += 3) {
        notes[at] = static_cast<std::uint8_t>(at % 128);
        if (at + 2 < notes.size()) {
            notes[at + 2] = 0x00;
        }
    }
    Bytes tempos;
    for (std::size_t i = 0; i <= kMostMidiEvents; ++i) {
        tempos.insert(tempos.end(), kTempo480000.begin(), kTempo480000.end());
    }
    // Half notes, half entry marks of ours: together one past the bound.
    Bytes notesAndMarks;
    const Bytes mark = {0x00, 0xFF, 0x7F, 0x0C, 0x7D, 'T', 'u', 'n',
                        'e',  'w',  'r',  'i',  'g',  'h', 't', 0x01};
    const Bytes note = {0x00, 0x90, 0x48, 0x40};
    for (std::size_t i = 0; i < kMostMidiEvents / 2; ++i) {
        notesAndMarks.insert(notesAndMarks.end(), note.begin(), note.end());
        notesAndMarks.insert(notesAndMarks.end(), mark.begin(), mark.end());
    }
    notesAndMarks.insert(notesAndMarks.end(), mark.begin(), mark.end());
    const struct {
        const char* label;
        Bytes bytes;
        std::uint64_t offset;  // of the event past the bound
    } cases[] = {
        {"note-ons never turned off", Smf(0, 96, {notes}), 24 + 3 * kMostMidiEvents},
        {"tempo changes", Smf(0, 96, {tempos}), 24 + 7 * kMostMidiEvents},
        {"notes and entry marks", Smf(0, 96, {notesAndMarks}), 24 + 20 * (kMostMidiEvents / 2)},
    };
    for (const auto& c : cases) {
        const Reading reading = Read(c.bytes);
        EXPECT_FALSE(reading.read) << c.label;
        EXPECT_EQ(reading.failure.reason,
                  "the file holds more than " + std::to_string(kMostMidiEvents) +
                      " notes, tempo changes and marks, far more than a song's MIDI file")
            << c.label;
        EXPECT_EQ(reading.failure.offset, c.offset) << c.label;
    }

    // Up to the bound the file reads, and `show` lists it.
    notes.resize(1 + 3 * kMostMidiEvents);
    MidiDescription description;
    ReadFailure failure;
    ASSERT_TRUE(DescribeMidi(Smf(0, 96, {notes}), description, failure)) << failure.reason;
    ASSERT_EQ(description.tracks.size(), 1u);
    std::size_t described = 0;
    for (const MidiChannelPart& part : description.tracks[0].channels) {
        described += part.notes;
    }
    EXPECT_EQ(described, kMostMidiEvents);
}

TEST(MidiReader, RefusesFilesWithoutNotesToTakeWithoutAnOffset) {
    const Bytes melodyAndDrums = Smf(1, 96,
                                     {
                                         {0x00, 0xFF, 0x2F, 0x00},                          //
                                         {0x00, 0x90, 0x48, 0x40, 0x60, 0x80, 0x48, 0x40},  //
                                         {0x00, 0x99, 0x24, 0x40, 0x60, 0x89, 0x24, 0x40},  //
                                     });
    struct Case {
        const char* label;
        Bytes bytes;
        MidiOptions options;
        const char* reason;
    };
    const Case cases[] = {
        {"no tracks", Smf(0, 96, {}), {}, "the file has no notes"},
        {"fixture without notes", Fixture("no-notes.mid"), {}, "the file has no notes"},
        {"drums only", Fixture("drums-only.mid"), {}, "only percussion notes (channel 10)"},
        {"zero-length notes only",
         Smf(0, 96, {{0x00, 0x90, 0x48, 0x40, 0x00, 0x80, 0x48, 0x40}}),
         {},
         "all last no time"},
        {"a note shorter than a unit",
         Smf(0, 96, {{0x00, 0x90, 0x48, 0x40, 0x01, 0x80, 0x48, 0x40}}),
         {},
         "shorter than 8 ms"},
        {"track out of range", melodyAndDrums, {.track = 4}, "there is no track 4: the file has 3"},
        {"track 0", melodyAndDrums, {.track = 0}, "there is no track 0"},
        {"empty track", melodyAndDrums, {.track = 1}, "track 1 has no notes"},
        {"drum track", melodyAndDrums, {.track = 3}, "track 3 has only percussion"},
        {"channel 17", melodyAndDrums, {.channel = 17}, "channels go from 1 to 16"},
        {"silent channel", melodyAndDrums, {.channel = 2}, "channel 2 has no notes"},
        {"channel not in track",
         melodyAndDrums,
         {.track = 2, .channel = 10},
         "track 2 has no notes on channel 10"},
        {"transpose too far", melodyAndDrums, {.transpose = 128}, "outside -127 to 127"},
        {"a start after the last note",
         melodyAndDrums,
         {.start = 1},
         "end at 0.5 s, before the "
         "start asked for, 1 s"},
        {"no seconds", melodyAndDrums, {.seconds = 0}, "0 seconds"},
    };
    for (const Case& c : cases) {
        const Reading reading = Read(c.bytes, c.options);
        EXPECT_FALSE(reading.read) << c.label;
        EXPECT_NE(reading.failure.reason.find(c.reason), std::string::npos)
            << c.label << ": " << reading.failure.reason;
        EXPECT_EQ(reading.failure.offset, std::nullopt) << c.label;
    }
}

// How notes become entries: each row one file at 480 ticks a quarter and 480,000 us a quarter
// unless it says otherwise, so that a tick is 1 ms and 8 ticks are one unit.
TEST(MidiReader, ReducesNotesToEntries) {
    struct Case {
        const char* label;
        Bytes bytes;
        Entries entries;
        MidiOptions options = {};
    };
    const Case cases[] = {
        {"tempo map from every track, 500,000 us before the first Set Tempo",
         Smf(1, 96,
             {
                 {0x00, 0x90, 0x48, 0x40,                     // c6 on
                  0x60, 0x80, 0x48, 0x40,                     // 1 quarter at 500,000 us: 62.5 units
                  0x00, 0x90, 0x4A, 0x40,                     // d6 on
                  0x60, 0x80, 0x4A, 0x40,                     // 1 quarter at 240,000 us: 30 units
                  0x00, 0x90, 0x4C, 0x40,                     // e6 on
                  0x60, 0x80, 0x4C, 0x40},                    // 1 quarter at 960,000 us: 120 units
                 {0x60, 0xFF, 0x51, 0x03, 0x03, 0xA9, 0x80,   // at 96: 240,000 us
                  0x60, 0xFF, 0x51, 0x03, 0x0E, 0xA6, 0x00},  // at 192: 960,000 us
             }),
         // The ends round to 63, 93 and 213 units: the half unit is carried, not lost.
         {{126, 63}, {128, 30}, {130, 120}}},
        {"running status, across meta and system exclusive events too",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  // 480,000 us
                       0x00, 0x90, 0x48, 0x40,                    // c6 on
                       0x10, 0x48, 0x00,                          // off by velocity 0, 2 units
                       0x00, 0xFF, 0x01, 0x01, 'x',               // a text event
                       0x00, 0x4A, 0x40,                          // d6 on, status repeated
                       0x00, 0xF0, 0x02, 0x7E, 0xF7,              // system exclusive
                       0x08, 0x4A, 0x00,                          // off, 1 unit
                       0x00, 0x80, 0x4C, 0x40,                    // note-off of a silent key
                       0x00, 0x4C, 0x40}}),                       // running note-off status
         {{126, 2}, {128, 1}}},
        {"the highest note sounding; the lower one sounds on after it",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6 on
                       0x20, 0x90, 0x4F, 0x40,                    // g6 on after 4 units
                       0x20, 0x80, 0x4F, 0x40,                    // g6 off after 4 units
                       0x20, 0x80, 0x48, 0x40}}),                 // c6 off after 4 more
         {{126, 4}, {133, 4}, {126, 4}}},
        {"a strummed chord: its highest note from its first onset",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x3C, 0x40,                    // c5
                       0x08, 0x90, 0x40, 0x40,                    // e5 8 ms later
                       0x08, 0x90, 0x43, 0x40,                    // g5 16 ms later
                       0x08, 0x90, 0x48, 0x40,                    // c6 24 ms later
                       0x60, 0x80, 0x3C, 0x40,                    // all off at 120 ms
                       0x00, 0x80, 0x40, 0x40, 0x00, 0x80, 0x43, 0x40, 0x00, 0x80, 0x48, 0x40}}),
         {{126, 15}}},
        {"a note 32 ms after another is a note of its own",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6
                       0x20, 0x90, 0x4C, 0x40,                    // e6 32 ms later
                       0x20, 0x80, 0x48, 0x40, 0x00, 0x80, 0x4C, 0x40}}),
         {{126, 4}, {130, 4}}},
        {"fragments and gaps under a unit vanish into the next entry",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6 for 15 ms
                       0x0F, 0x80, 0x48, 0x40,                    //
                       0x01, 0x90, 0x4A, 0x40,                    // 1 ms silence, d6 for 16 ms
                       0x10, 0x80, 0x4A, 0x40,                    //
                       0x00, 0x90, 0x4C, 0x40,                    // e6 for 7 ms
                       0x07, 0x80, 0x4C, 0x40,                    //
                       0x00, 0x90, 0x4D, 0x40,                    // f6 for 9 ms
                       0x09, 0x80, 0x4D, 0x40}}),
         {{126, 2}, {128, 2}, {131, 2}}},
        {"equal notes in a row keep a unit's pause, taken from the first",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6 for 3 units
                       0x18, 0x80, 0x48, 0x40,                    //
                       0x00, 0x90, 0x48, 0x40,                    // c6 again for 3 units
                       0x18, 0x80, 0x48, 0x40}}),
         {{126, 2}, {64, 1}, {126, 3}}},
        {"or from the second when the first lasts one unit",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6 for 1 unit
                       0x08, 0x80, 0x48, 0x40,                    //
                       0x00, 0x90, 0x48, 0x40,                    // c6 for 3 units
                       0x18, 0x80, 0x48, 0x40}}),
         {{126, 1}, {64, 1}, {126, 2}}},
        {"or from the last entry that can spare one when neither can",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x4C, 0x40,                    // e6 for 3 units
                       0x18, 0x80, 0x4C, 0x40,                    //
                       0x00, 0x90, 0x48, 0x40,                    // c6 for 1 unit, twice
                       0x08, 0x80, 0x48, 0x40,                    //
                       0x00, 0x90, 0x48, 0x40,                    //
                       0x08, 0x80, 0x48, 0x40}}),
         {{130, 2}, {126, 1}, {64, 1}, {126, 1}}},
        {"a key struck again while it sounds is a new note",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6
                       0x20, 0x90, 0x48, 0x40,                    // c6 again after 4 units
                       0x20, 0x80, 0x48, 0x40,                    // the first one ends
                       0x20, 0x80, 0x48, 0x40}}),                 // the second one ends
         {{126, 3}, {64, 1}, {126, 8}}},
        {"long notes and pauses split at 255 units; the silence before the first note goes",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x60, 0x90, 0x48, 0x40,                    // c6 after 96 ms of silence
                       0xAB, 0x60, 0x80, 0x48, 0x40,              // for 5600 ms, 700 units
                       0x92, 0x60, 0x90, 0x4A, 0x40,              // 300 units of silence, d6
                       0x08, 0x80, 0x4A, 0x40}}),                 // for 1 unit
         {{126, 255}, {126, 255}, {126, 190}, {64, 255}, {64, 45}, {128, 1}}},
        {"channel 10 is left out by default",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x99, 0x51, 0x40,                    // a triangle, high above
                       0x00, 0x90, 0x48, 0x40,                    // c6
                       0x10, 0x89, 0x51, 0x40, 0x00, 0x80, 0x48, 0x40}}),
         {{126, 2}}},
        {"one channel",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x93, 0x4F, 0x40,                    // channel 4: g6
                       0x00, 0x90, 0x48, 0x40,                    // channel 1: c6
                       0x10, 0x83, 0x4F, 0x40, 0x00, 0x80, 0x48, 0x40}}),
         {{126, 2}},
         {.channel = 1}},
        {"one track",
         Smf(1, 480,
             {kTempo480000,
              {0x00, 0x90, 0x4F, 0x40, 0x10, 0x80, 0x4F, 0x40},    // g6
              {0x00, 0x90, 0x48, 0x40, 0x10, 0x80, 0x48, 0x40}}),  // c6
         {{126, 2}},
         {.track = 3}},
        {"a top note measured whole, however the notes below it end",
         Smf(0, 960, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  // half a ms a tick
                       0x00, 0x90, 0x48, 0x40,                    // c6 for 106 ms
                       0x81, 0x48, 0x90, 0x4F, 0x40,              // g6 on at 100 ms
                       0x0C, 0x80, 0x48, 0x40,                    // c6 off 6 ms into it
                       0x0D, 0x80, 0x4F, 0x40,                    // g6 off after 12.5 ms
                       0x00, 0x90, 0x4A, 0x40,                    // d6 for 16 ms
                       0x20, 0x80, 0x4A, 0x40}}),
         {{126, 13}, {133, 1}, {128, 2}}},
        {"a key on top struck by another channel while it sounds goes on as one note",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6 on channel 1
                       0x20, 0x91, 0x48, 0x40,                    // c6 on channel 2, 4 units on
                       0x20, 0x81, 0x48, 0x40,                    //
                       0x20, 0x80, 0x48, 0x40}}),                 // c6 of channel 1 ends
         {{126, 12}},
         {.allParts = true}},
        {"but a channel striking its own sounding key again is heard anew",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6 on channel 1
                       0x20, 0x91, 0x48, 0x40,                    // c6 on channel 2: one note
                       0x20, 0x90, 0x48, 0x40,                    // c6 on channel 1 again
                       0x20, 0x81, 0x48, 0x40,                    //
                       0x00, 0x80, 0x48, 0x40,                    // the first two end
                       0x20, 0x80, 0x48, 0x40}}),                 // the last one ends
         {{126, 7}, {64, 1}, {126, 8}},
         {.allParts = true}},
        {"and by another track",
         Smf(1, 480,
             {kTempo480000,
              {0x00, 0x90, 0x48, 0x40, 0x60, 0x80, 0x48, 0x40},    // c6
              {0x20, 0x90, 0x48, 0x40, 0x20, 0x80, 0x48, 0x40}}),  // c6 struck while it sounds
         {{126, 12}},
         {.allParts = true}},
        {"from the start asked for, a note sounding then taken from there",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6 for 100 units
                       0x86, 0x20, 0x80, 0x48, 0x40,              //
                       0x40, 0x90, 0x4A, 0x40,                    // d6 after 8 units of silence
                       0x8C, 0x40, 0x80, 0x4A, 0x40}}),           // for 200 units, to 2464 ms
         {{128, 183}},
         {.start = 1}},
        {"and cut at the seconds after it",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6 for 50 units
                       0x83, 0x10, 0x80, 0x48, 0x40,              //
                       0x87, 0x68, 0x90, 0x4A, 0x40,              // d6 after 125 units
                       0x8C, 0x40, 0x80, 0x4A, 0x40}}),           // from 1400 ms for 200 units
         {{128, 125}},
         {.start = 1, .seconds = 1}},
        {"cut at the seconds asked for",
         Smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0x53, 0x00,  //
                       0x00, 0x90, 0x48, 0x40,                    // c6 for 100 units
                       0x86, 0x20, 0x80, 0x48, 0x40,              //
                       0x40, 0x90, 0x4A, 0x40,                    // d6 after 8 units of silence
                       0x8C, 0x40, 0x80, 0x4A, 0x40}}),           // for 200 units
         {{126, 100}, {64, 8}, {128, 17}},
         {.seconds = 1}},
    };
    for (const Case& c : cases) {
        const Reading reading = Read(c.bytes, c.options);
        ASSERT_TRUE(reading.read) << c.label << ": " << Describe(reading.failure);
        EXPECT_EQ(reading.EntriesRead(), c.entries) << c.label;
        EXPECT_EQ(reading.report.warnings, std::vector<std::string>()) << c.label;
    }
}

TEST(MidiReader, MovesNotesIntoRangeAndSaysHow) {
    // Keys 53, 57, 60 and 64 lie below f4 (key 65) and 112 above d8 (key 110): an octave up
    // fits four of the five, and the fifth folds down.
    Bytes events = kTempo480000;
    for (const std::uint8_t key : std::initializer_list<std::uint8_t>{53, 57, 60, 64, 112}) {
        events.insert(events.end(), {0x00, 0x90, key, 0x40, 0x10, 0x80, key, 0x40});
    }
    const Bytes file = Smf(0, 480, {events});

    const Reading chosen = Read(file);
    ASSERT_TRUE(chosen.read) << Describe(chosen.failure);
    EXPECT_EQ(chosen.report.shift, 12);
    EXPECT_EQ(chosen.report.foldedNotes, 1u);
    EXPECT_EQ(chosen.EntriesRead(), (Entries{{119, 2}, {123, 2}, {126, 2}, {130, 2}, {154, 2}}));
    EXPECT_EQ(chosen.report.warnings,
              (std::vector<std::string>{
                  "the tune is moved up 1 octave, so that 4 of its 5 notes fit f4 to d8",
                  "1 note outside f4 to d8 moved by octaves into it"}));

    // --transpose -5 replaces the choice; four notes are then too low.
    const Reading given = Read(file, {.transpose = -5});
    ASSERT_TRUE(given.read) << Describe(given.failure);
    EXPECT_EQ(given.report.shift, -5);
    EXPECT_EQ(given.report.foldedNotes, 4u);
    EXPECT_EQ(given.EntriesRead(), (Entries{{126, 2}, {130, 2}, {121, 2}, {125, 2}, {161, 2}}));
    EXPECT_EQ(given.report.warnings,
              std::vector<std::string>{"4 notes outside f4 to d8 moved by octaves into it"});
}

TEST(MidiReader, CutsAfterTheLastEntryThatFits) {
    // 1300 notes of 2 units, each one a semitone from the last, with a unit of silence after
    // each: 2600 entries.
    Bytes events = kTempo480000;
    for (int i = 0; i < 1300; ++i) {
        const auto key = static_cast<std::uint8_t>(72 + i % 2);
        events.insert(events.end(), {0x08, 0x90, key, 0x40, 0x10, 0x80, key, 0x40});
    }
    const Reading reading = Read(Smf(0, 480, {events}));
    ASSERT_TRUE(reading.read) << Describe(reading.failure);
    EXPECT_TRUE(reading.report.cutAtEntries);
    ASSERT_EQ(reading.tune.notes.Size(), kMaxNoteEntries);
    EXPECT_EQ(reading.tune.notes.Back(), (NoteEntry{64, 1}));
    EXPECT_EQ(reading.report.tuneLengthMs, 1250u * 3 * 8);
    EXPECT_EQ(reading.report.warnings,
              std::vector<std::string>{"the tune is longer than the 2500 notes and pauses an RE "
                                       "file holds: it is cut after 30.0 s of 31.2 s"});
}

TEST(MidiReader, NamesTheTuneAfterTheFirstTrackOrTheFile) {
    const Bytes notes = {0x00, 0x90, 0x48, 0x40, 0x60, 0x80, 0x48, 0x40};
    const auto named = [&](const std::string& title) {
        Bytes track = {0x00, 0xFF, 0x03, static_cast<std::uint8_t>(title.size())};
        track.insert(track.end(), title.begin(), title.end());
        return track;
    };
    Bytes unnamed = named("");
    unnamed.insert(unnamed.end(), notes.begin(), notes.end());
    struct Case {
        const char* label;
        Bytes bytes;
        std::string name;
        std::string code;
        std::string fallback = "Summer-song of 2024";
    };
    // As for an RTTL title, the name keeps 12 bytes and the code is masked with 0xDF (a space
    // becomes 0); but letters outside ASCII are first written in ASCII, read as UTF-8 where the
    // name is valid UTF-8 and as Windows-1252 where not.
    const Case cases[] = {
        {"the first track's name",
         Smf(1, 96, {named("\xC3\xA9t\xC3\xA9 Serenade!"), notes}),
         "ete Serenade",
         {"ETE\0", 4}},
        {"UTF-8", Smf(1, 96, {named("F\xC3\xBCr Elise"), notes}), "Fur Elise", {"FUR\0", 4}},
        {"Windows-1252", Smf(1, 96, {named("F\xFCr Elise"), notes}), "Fur Elise", {"FUR\0", 4}},
        {"a letter spelt with two",
         Smf(1, 96,
             {named("Lindenstra\xC3\x9F"
                    "e"),
              notes}),
         "Lindenstrass", "LIND"},
        {"Windows-1252 quotes",
         Smf(1, 96, {named("\x93Smile\x94"), notes}),
         "\"Smile\"",
         {"\x02SMI", 4}},
        {"not a later track's name", Smf(1, 96, {notes, named("Serenade")}), "Summer-song ",
         "SUMM"},
        {"an empty name", Smf(0, 96, {unnamed}), "Summer-song ", "SUMM"},
        {"a program's track name", Smf(1, 96, {named("control track"), notes}), "Summer-song ",
         "SUMM"},
        {"a numbered track", Smf(1, 96, {named("Track 1"), notes}), "Summer-song ", "SUMM"},
        {"an instrument", Smf(1, 96, {named("Acoustic Grand Piano"), notes}), "Summer-song ",
         "SUMM"},
        {"an instrument's short name", Smf(1, 96, {named("PIANO"), notes}), "Summer-song ", "SUMM"},
        {"untitled", Smf(1, 96, {named("Untitled"), notes}), "Summer-song ", "SUMM"},
        {"a file name outside ASCII",
         Smf(1, 96, {named("Sequence"), notes}),
         "Fur Elise",
         {"FUR\0", 4},
         "F\xC3\xBCr Elise"},
        {"a title holding an instrument's name", Smf(1, 96, {named("Piano Man"), notes}),
         "Piano Man", "PIAN"},
    };
    for (const Case& c : cases) {
        const Reading reading = Read(c.bytes, {.fallbackTitle = c.fallback});
        ASSERT_TRUE(reading.read) << c.label << ": " << Describe(reading.failure);
        EXPECT_EQ(reading.tune.name, c.name) << c.label;
        EXPECT_EQ(std::string(reading.tune.code.begin(), reading.tune.code.end()), c.code)
            << c.label;
    }
}

TEST(MidiReader, LooksLikeMidiByItsHeaderChunkAlone) {
    const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
    EXPECT_TRUE(LooksLikeMidi(header));
    Bytes type2 = header;
    type2[9] = 2;
    EXPECT_TRUE(LooksLikeMidi(type2)) << "read as MIDI, then refused with its reason";
    Bytes type3 = header;
    type3[9] = 3;
    EXPECT_FALSE(LooksLikeMidi(type3));
    Bytes length7 = header;
    length7[7] = 7;
    EXPECT_FALSE(LooksLikeMidi(length7));
    EXPECT_FALSE(LooksLikeMidi(Bytes(header.begin(), header.end() - 1)));
    EXPECT_FALSE(LooksLikeMidi(testing::ToBytes("MThd:d=4,o=5,b=90:c,d,e")))
        << "an RTTL tune titled MThd";
}

}  // namespace
}  // namespace tunewright
