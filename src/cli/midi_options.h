// The options that choose how a MIDI source becomes a tune, shared by every command that reads
// sources: convert, render, show and midi.
#pragma once

#include <string>
#include <string_view>

#include "batch/tune_file.h"
#include "cli/cli.h"
#include "formats/formats.h"  // MidiOptions

namespace tunewright::cli {

// The options as given, each checked when the command line is parsed; empty when not given.
struct MidiOptionsText {
    std::string track;
    std::string channel;
    std::string transpose;
    std::string seconds;
    std::string start;
    bool allParts = false;
};

// Adds --track, --channel, --all-parts, --transpose, --start and --seconds to `command`, filling
// `text`.
void AddMidiOptions(CLI::App& command, MidiOptionsText& text);

// The options that `text` gives.
MidiOptions ToMidiOptions(const MidiOptionsText& text);

// Writes what reading `path` as a MIDI file changed on standard error, one line each, after
// what `log` holds so far.
void ReportMidiWarnings(TrackedOutput& log, std::string_view path, const MidiReading& midi);

}  // namespace tunewright::cli
