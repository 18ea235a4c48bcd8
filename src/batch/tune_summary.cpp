#include "batch/tune_summary.h"

#include "common/text_escaping.h"
#include "formats/formats.h"

namespace tunewright {

namespace {

std::string_view CodeText(const Tune& tune) {
    return {reinterpret_cast<const char*>(tune.code.data()), tune.code.size()};
}

// "3 notes", "1 pause".
std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string Shown(std::string_view path) {
    return Escape(path, EscapePolicy::kTerminalLine);
}

// "c4 (60)": a MIDI note by its name, in the octaves a tune's notes are named in, and its number.
std::string NoteText(int key) {
    return MidiNoteName(key) + " (" + std::to_string(key) + ")";
}

// NAME: MIDI type 1, 4 tracks, 480 ticks per quarter note, 8.6 s
//   track 1 "Harbour Lights": no notes
//   track 2: channel 1, 18 notes, g4 (67) to e5 (76)
std::string MidiLines(std::string_view path, const MidiDescription& description) {
    std::string text = Escape(path, EscapePolicy::kTerminalLine) + ": MIDI type " +
                       std::to_string(description.type) + ", " +
                       std::to_string(description.tracks.size()) +
                       (description.tracks.size() == 1 ? " track, " : " tracks, ") +
                       std::to_string(description.ticksPerQuarter) + " ticks per quarter note, " +
                       TenthsOfSeconds(description.lengthMs) +
                       (description.ours ? ", written by Tunewright\n" : "\n");
    for (const MidiTrack& track : description.tracks) {
        std::string head = "  track " + std::to_string(track.number);
        if (!track.name.empty()) {
            head += " \"" + Escape(track.name, EscapePolicy::kQuotedName) + "\"";
        }
        if (track.channels.empty()) {
            text += head + ": no notes\n";
        }
        for (const MidiChannelPart& part : track.channels) {
            text += head + ": channel " + std::to_string(part.channel) +
                    (part.percussion ? " (percussion), " : ", ") + std::to_string(part.notes) +
                    (part.notes == 1 ? " note, " : " notes, ") + NoteText(part.lowest) + " to " +
                    NoteText(part.highest) + "\n";
        }
    }
    return text;
}

//   the default takes track 2 "right": named as a melody
// Nothing for a file of ours, whose tune is taken as written, nor for one with no part to take;
// `chose` whether the part choice `choice` could be made.
std::string DefaultPartLine(bool chose, const MidiPartChoice& choice) {
    if (!chose || (!choice.chosen && !choice.everyPart)) {
        return "";
    }
    return "  the default takes " +
           (choice.chosen ? PartLabel(choice.parts[*choice.chosen]) : std::string("every part")) +
           ": " + choice.reason + "\n";
}

// A MIDI file's lines, then the tune that converting it gives; the warning that names the part
// the default took is left out, as the listing says it.
ShownText ShowMidiText(std::string_view path, const Tune& tune, const MidiReading& reading,
                       bool read, const ReadFailure& failure) {
    ShownText shown;
    MidiDescription description;
    ReadFailure listing;
    if (!DescribeMidi(reading.midiBytes, description, listing)) {
        shown.failed = true;
        shown.messages.push_back(Shown(path) + ": " + Describe(listing));
        return shown;
    }
    MidiPartChoice choice;
    ReadFailure unchosen;
    const bool chose = ChooseMidiPart(reading.midiBytes, choice, unchosen);
    shown.out = MidiLines(path, description) + DefaultPartLine(chose, choice);
    if (read) {
        shown.out += "  as a tune: " + TuneSummary(tune, tune.notes.Entries()) + "\n";
    } else {
        shown.failed = true;
        shown.messages.push_back(Shown(path) + ": " + Describe(failure));
    }
    // The warning that reading gives for the part the default takes.
    const std::string partTaken =
        chose && choice.chosen ? PartTakenWarning(choice.parts[*choice.chosen]) : "";
    for (const std::string& warning : reading.warnings) {
        if (partTaken.empty() || warning != partTaken) {
            shown.messages.push_back(Shown(path) + ": " + warning);
        }
    }
    return shown;
}

}  // namespace

std::string TenthsOfSeconds(std::uint64_t ms) {
    const std::uint64_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string TuneSummary(const Tune& tune, std::span<const NoteEntry> entries) {
    const std::size_t pauses = PausesIn(entries);
    return "\"" + Escape(tune.name, EscapePolicy::kQuotedName) + "\" (code " +
           Escape(CodeText(tune), EscapePolicy::kQuotedName) + "), " +
           Counted(entries.size() - pauses, "note", "notes") + ", " +
           Counted(pauses, "pause", "pauses") + ", " + TenthsOfSeconds(PlayingTimeMs(entries));
}

std::string SummaryLine(std::string_view path, std::int32_t id, const Tune& tune,
                        std::span<const NoteEntry> entries) {
    return Shown(path) + ": id " + std::to_string(id) + ", " + TuneSummary(tune, entries) + "\n";
}

ShownText ShowText(std::string_view path, const Tune& tune, const MidiReading& reading, bool read,
                   const ReadFailure& failure) {
    if (reading.format == &MidiFormat() && !reading.midiBytes.empty()) {
        return ShowMidiText(path, tune, reading, read, failure);
    }
    ShownText shown;
    if (!read) {
        shown.failed = true;
        shown.messages.push_back(Shown(path) + ": " + Describe(failure));
        return shown;
    }
    if (reading.format != &ReFormat()) {
        // What converting it gives, and what reading left out.
        shown.out = Shown(path) + ": " + std::string(reading.format->description) + ", " +
                    TuneSummary(tune, tune.notes.Entries()) + "\n";
        for (const std::string& warning : reading.warnings) {
            shown.messages.push_back(Shown(path) + ": " + warning);
        }
        return shown;
    }
    // The file's own entries: not the pause that reading adds for writing.
    const std::span<const NoteEntry> entries = tune.notes.Entries().first(
        tune.notes.Entries().size() - (reading.found.pauseAdded ? 1 : 0));
    shown.out = SummaryLine(path, reading.found.id.value_or(0), tune, entries);
    return shown;
}

}  // namespace tunewright
