// The Standard MIDI File layout as Tunewright reads and writes it: chunks, events, and the marks
// that tell a file of ours. Numbers are big-endian; times between events are variable-length
// quantities of 7 bits a byte, the last byte with its top bit clear.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tune/tune.h"

namespace tunewright::midi {

inline constexpr std::array<std::uint8_t, 4> kHeaderId = {'M', 'T', 'h', 'd'};
inline constexpr std::array<std::uint8_t, 4> kTrackId = {'M', 'T', 'r', 'k'};
inline constexpr std::uint32_t kHeaderLength = 6;
inline constexpr std::size_t kChunkHeadBytes = 8;  // identifier and length
inline constexpr std::size_t kHeaderChunkBytes = kChunkHeadBytes + kHeaderLength;

// The header's division: ticks per quarter note, or with its top bit set frames per second and
// ticks per frame (SMPTE time), which Tunewright does not read.
inline constexpr std::uint16_t kSmpteDivision = 0x8000;

// Status bytes: the high nibble of a channel message, the low nibble its channel (0 to 15).
inline constexpr std::uint8_t kNoteOff = 0x80;
inline constexpr std::uint8_t kNoteOn = 0x90;
inline constexpr std::uint8_t kSysEx = 0xF0;
inline constexpr std::uint8_t kSysExContinued = 0xF7;
inline constexpr std::uint8_t kMeta = 0xFF;

// Meta event types.
inline constexpr std::uint8_t kTrackName = 0x03;
inline constexpr std::uint8_t kEndOfTrack = 0x2F;
inline constexpr std::uint8_t kSetTempo = 0x51;
inline constexpr std::uint8_t kSequencerSpecific = 0x7F;

// A quarter note lasts 500,000 us until the first Set Tempo event.
inline constexpr std::uint32_t kDefaultTempo = 500000;
inline constexpr std::uint8_t kPercussionChannel = 9;  // channel 10 as sequencers count

// The MIDI note of pitch code p is p - 54: A5, code 135 at 880 Hz, is MIDI note 81.
inline constexpr int kPitchToNote = 54;

// What the writer uses: 60 ticks per quarter at 480,000 us per quarter, so that one tick is one
// 8 ms unit of a tune.
inline constexpr std::uint16_t kOwnDivision = 60;
inline constexpr std::uint32_t kOwnTempo = 480000;
static_assert(kOwnTempo / kOwnDivision == kUnitMs * 1000 && kOwnTempo % kOwnDivision == 0,
              "one tick of ours is one unit of a tune");
inline constexpr std::uint8_t kOwnVelocity = 100;
inline constexpr std::uint8_t kOwnReleaseVelocity = 64;

// Sequencer-specific events of ours begin with the manufacturer byte for non-commercial use and
// the program's name, then one byte for the kind of mark.
inline constexpr std::array<std::uint8_t, 11> kMarkPrefix = {0x7D, 'T', 'u', 'n', 'e', 'w',
                                                             'r',  'i', 'g', 'h', 't'};
// The file is ours. After the kind: a layout version (1), the tune's four code bytes, then its
// name, so that the code and a name of any bytes come back exactly.
inline constexpr std::uint8_t kFileMark = 0x00;
inline constexpr std::uint8_t kMarkVersion = 1;
// A new entry of the tune starts here, where MIDI alone would run two entries together: a pause
// after a pause, or a note after a note of the same pitch with no silence between them.
inline constexpr std::uint8_t kEntryMark = 0x01;

}  // namespace tunewright::midi
