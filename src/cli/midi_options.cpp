#include "cli/midi_options.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>

namespace tunewright::cli {

namespace {

// Far past any ringtone, and past the 2,500 entries of 255 units that an RE file holds at most.
constexpr int kMostSeconds = 86400;
// Further than the 128 MIDI notes reach either way.
constexpr int kMostSemitones = 127;

}  // namespace

void AddMidiOptions(CLI::App& command, MidiOptions& options) {
    const char* const kGroup = "MIDI sources";
    command
        .add_option("--track", options.track,
                    "Take only track N of a MIDI file, counted from 1 as sequencers show them "
                    "(show lists them); by default every track")
        ->check(CLI::Range(1, static_cast<int>(std::numeric_limits<std::uint16_t>::max())))
        ->type_name("N")
        ->group(kGroup);
    command
        .add_option("--channel", options.channel,
                    "Take only channel N of a MIDI file; by default every channel but "
                    "the percussion channel 10")
        ->check(CLI::Range(1, 16))
        ->type_name("N")
        ->group(kGroup);
    command
        .add_option("--transpose", options.transpose,
                    "Move every note of a MIDI file by N semitones instead of by "
                    "the octaves that fit the most notes into f4 to d8")
        ->check(CLI::Range(-kMostSemitones, kMostSemitones))
        ->type_name("N")
        ->group(kGroup);
    command
        .add_option("--seconds", options.seconds,
                    "Take only the first N seconds of a MIDI file's tune, from its "
                    "first note")
        ->check(CLI::Range(1, kMostSeconds))
        ->type_name("N")
        ->group(kGroup);
}

}  // namespace tunewright::cli
