// Writing a tune as a Standard MIDI File that any sequencer opens and that reads back into the
// same tune.
#pragma once

#include <cstdint>
#include <vector>

#include "tune/tune.h"

namespace tunewright {

// The whole file for `tune`: type 0, one track named after the tune, 60 ticks per quarter note
// at 480,000 us per quarter, so that one tick is one 8 ms unit and every duration is exact.
// Pitch code p is MIDI note p - 54 on channel 1, pauses are silence. The file carries our mark,
// and marks where an entry starts that MIDI would run into the one before, so that ReadMidi
// gives the same entries, name and code back. Every duration must be 1 to 255, as in every tune
// read.
std::vector<std::uint8_t> WriteMidi(const Tune& tune);

}  // namespace tunewright
