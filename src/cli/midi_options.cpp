/*
 * Carries the MIDI source options from the command line to the reader, and a reading's warnings
 * back to the user. AddMidiOptions binds each option to a text field and attaches its checks,
 * which run during parsing; ToMidiOptions then converts the fields, so it may be called only on
 * text that was parsed or left empty. An empty field means the option was not given.
 */
#include "cli/midi_options.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "common/text_escaping.h"

namespace tunewright::cli {

namespace {

// Far past any ringtone, and past the 2,500 entries of 255 units that an RE file holds at most.
constexpr int kMostSeconds = 86400;
// Further than the 128 MIDI notes reach either way.
constexpr int kMostSemitones = 127;
// 65535, as a MIDI file's header holds its track count in 16 bits.
constexpr int kMostTracks = std::numeric_limits<std::uint16_t>::max();

// `value` is filled during parsing, so it must outlive this call. The option is returned so that a
// caller can declare exclusions on it.
CLI::Option* AddNumber(CLI::App& command, const std::string& name, std::string& value,
                       const std::string& help, int lowest, int highest) {
    return AddValueOption(command, name, value, help, "N")
        ->check(WholeNumber())
        ->check(NumberBetween(lowest, highest))
        ->group("MIDI sources");
}

}  // namespace

void AddMidiOptions(CLI::App& command, MidiOptionsText& text) {
    CLI::Option* track =
        AddNumber(command, "--track", text.track,
                  "Take only track N of a MIDI file, counted from 1 as sequencers show them (show "
                  "lists them); by default the part that carries the melody",
                  1, kMostTracks);
    CLI::Option* channel =
        AddNumber(command, "--channel", text.channel,
                  "Take only channel N of a MIDI file, 1 to 16; by default the part that carries "
                  "the melody",
                  1, 16);
    // --track and --channel do not exclude each other, so both can narrow the choice together;
    // this flag is refused beside either.
    command
        .add_flag("--all-parts", text.allParts,
                  "Take the highest note of every part of a MIDI file but the percussion channel "
                  "10, instead of the part that carries the melody")
        ->excludes(track)
        ->excludes(channel)
        ->group("MIDI sources");
    AddNumber(command, "--transpose", text.transpose,
              "Move every note by N semitones, -127 to 127: a MIDI file's instead of by the "
              "octaves that fit the most notes into f4 to d8, an RTTL source's before its range "
              "is checked (pauses exempt)",
              -kMostSemitones, kMostSemitones);
    AddNumber(command, "--start", text.start,
              "Take a MIDI file's tune from N seconds after the file's start (as a player counts "
              "them), such as where the chorus begins, 0 to 86400",
              0, kMostSeconds);
    AddNumber(command, "--seconds", text.seconds,
              "Take only the first N seconds of a MIDI file's tune, from its first note (after "
              "--start), 1 to 86400",
              1, kMostSeconds);
}

MidiOptions ToMidiOptions(const MidiOptionsText& text) {
    // Every value has passed its range check: it is a whole number that fits an int.
    MidiOptions options;
    // Skipping an empty field leaves the default of MidiOptions in place, and std::stoi would
    // throw on it.
    if (!text.track.empty()) {
        options.track = std::stoi(text.track);
    }
    if (!text.channel.empty()) {
        options.channel = std::stoi(text.channel);
    }
    // "0" is not empty, so --transpose 0 sets a shift of zero, whereas leaving the option out
    // keeps the default.
    if (!text.transpose.empty()) {
        options.transpose = std::stoi(text.transpose);
    }
    options.allParts = text.allParts;
    if (!text.start.empty()) {
        // The lower bound of 0 keeps a negative number from wrapping to a huge unsigned one here.
        options.start = static_cast<std::uint32_t>(std::stoi(text.start));
    }
    if (!text.seconds.empty()) {
        options.seconds = static_cast<std::uint32_t>(std::stoi(text.seconds));
    }
    return options;
}

void ReportMidiWarnings(TrackedOutput& log, std::string_view path, const MidiReading& midi) {
    if (midi.warnings.empty()) {
        return;
    }
    // Standard error does not pass through `log`, so without this a warning could appear ahead of
    // output written earlier.
    log.Flush();
    for (const std::string& warning : midi.warnings) {
        const std::string line = std::string(path) + ": " + warning;
        // Path and warning are escaped together, as either may hold bytes that would disturb a
        // terminal.
        std::fprintf(stderr, "%s\n", Escape(line, EscapePolicy::kTerminalLine).c_str());
    }
}

}  // namespace tunewright::cli
