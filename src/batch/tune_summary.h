// What `show` says of a tune file as text: the CLI prints it, the page in the browser shows it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/tune_bytes.h"
#include "common/read_failure.h"
#include "tune/tune.h"

namespace tunewright {

// "14.3 s": milliseconds as seconds, rounded to the tenth.
std::string TenthsOfSeconds(std::uint64_t ms);

// "Entertainer" (code ENTE), 54 notes, 3 pauses, 14.3 s
std::string TuneSummary(const Tune& tune, std::span<const NoteEntry> entries);

// NAME: id 100, "Entertainer" (code ENTE), 54 notes, 3 pauses, 14.3 s, with its line end; the name
// as a terminal shows it.
std::string SummaryLine(std::string_view path, std::int32_t id, const Tune& tune,
                        std::span<const NoteEntry> entries);

// What plain `show` (neither JSON nor RTTL) says of the tune file `path`.
struct ShownText {
    // For standard output: an RE file's line, a MIDI file's tracks and channels with the part
    // the default takes and the tune, another format's tune.
    std::string out;
    // For standard error after it, each naming the file: why it does not read, what reading
    // changed.
    std::vector<std::string> messages;
    // Whether the file counts as not shown.
    bool failed = false;
};

// ShownText of a file read into `tune` (`read`, or `failure` saying why not) by ReadTune or
// ReadTuneBytes with `reading` (keepMidiBytes set) and ReEntries::kForWriting.
ShownText ShowText(std::string_view path, const Tune& tune, const MidiReading& reading, bool read,
                   const ReadFailure& failure);

}  // namespace tunewright
