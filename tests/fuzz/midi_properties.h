// What must hold for every input of the MIDI reader: reading never crashes and answers the same
// twice, a failure names a place inside the input, and a tune read is well formed, as long as
// the file, and written as MIDI reads back exactly. The fuzz target and the replay tests share
// these checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tunewright::fuzz {

// Reads `input` as a MIDI file twice, describes it, reads it once more with options drawn from
// the input, and writes each tune read as MIDI and reads that back. Answers the first property
// that does not hold, or "" when all do.
std::string CheckMidiReading(std::span<const std::uint8_t> input);

}  // namespace tunewright::fuzz
