// The options that choose how a MIDI source becomes a tune, shared by every command that reads
// sources: convert, render, show and midi.
#pragma once

#include "midi/midi_reader.h"

namespace CLI {
class App;
}

namespace tunewright::cli {

// Adds --track, --channel, --transpose and --seconds to `command`, filling `options`.
void AddMidiOptions(CLI::App& command, MidiOptions& options);

}  // namespace tunewright::cli
