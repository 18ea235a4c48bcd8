#include "cli/show_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

#include "batch/tune_file.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/midi_options.h"
#include "common/errors.h"
#include "files/file.h"
#include "midi/midi_reader.h"
#include "re/re_reader.h"
#include "rttl/rttl_writer.h"

namespace tunewright::cli {

namespace {

std::string HexEscape(std::uint8_t byte, const char* format) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, byte);
    return escaped;
}

// Bytes for a terminal line: printable ASCII as it is, anything else as \xNN.
std::string Printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        text += byte >= 0x20 && byte < 0x7F && byte != '\\' ? std::string(1, c)
                                                            : HexEscape(byte, "\\x%02X");
    }
    return text;
}

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t Utf8SequenceLength(std::string_view bytes) {
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

// A JSON string. Bytes outside ASCII are \u00XX escapes of the byte's value, as a tune's name
// is a string of bytes; with `keepUtf8`, well-formed UTF-8 (a path) stays as it is.
std::string JsonString(std::string_view bytes, bool keepUtf8) {
    std::string json = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += bytes[i++];
        } else if (byte >= 0x20 && byte < 0x7F) {
            json += bytes[i++];
        } else if (const std::size_t length = keepUtf8 ? Utf8SequenceLength(bytes.substr(i)) : 0;
                   length != 0) {
            json += bytes.substr(i, length);
            i += length;
        } else {
            json += HexEscape(byte, "\\u%04x");
            ++i;
        }
    }
    return json + '"';
}

std::string_view CodeText(const Tune& tune) {
    return {reinterpret_cast<const char*>(tune.code.data()), tune.code.size()};
}

// NAME: id 100, "Entertainer" (code ENTE), 57 notes, 14.3 s
std::string SummaryLine(const std::string& path, std::int32_t id, const Tune& tune,
                        std::span<const NoteEntry> entries) {
    const std::uint64_t tenths = (PlayingTimeMs(entries) + 50) / 100;
    return Escaped(path) + ": id " + std::to_string(id) + ", \"" + Printable(tune.name) +
           "\" (code " + Printable(CodeText(tune)) + "), " + std::to_string(entries.size()) +
           " notes, " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s\n";
}

std::string JsonEntries(std::span<const NoteEntry> entries) {
    std::string json = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        json += (i == 0 ? "[" : ", [") + std::to_string(entries[i].pitch) + ", " +
                std::to_string(entries[i].duration) + "]";
    }
    return json + "]";
}

std::string JsonLine(const std::string& path, std::int32_t id, const Tune& tune,
                     std::span<const NoteEntry> entries) {
    std::string json = "{\"file\": " + JsonString(path, true) + ", \"id\": " + std::to_string(id) +
                       ", \"name\": " + JsonString(tune.name, false) +
                       ", \"code\": " + JsonString(CodeText(tune), false) +
                       ", \"notes\": " + std::to_string(entries.size()) +
                       ", \"duration_ms\": " + std::to_string(PlayingTimeMs(entries)) +
                       ", \"entries\": " + JsonEntries(entries);
    return json + "}\n";
}

// "c4 (60)": a MIDI note by its name, in the octaves a tune's notes are named in, and its number.
std::string NoteText(int key) {
    static constexpr const char* kNames[] = {"c",  "c#", "d",  "d#", "e",  "f",
                                             "f#", "g",  "g#", "a",  "a#", "b"};
    return std::string(kNames[key % 12]) + std::to_string(key / 12 - 1) + " (" +
           std::to_string(key) + ")";
}

std::string TenthsOfSeconds(std::uint64_t ms) {
    const std::uint64_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// NAME: MIDI type 1, 4 tracks, 480 ticks per quarter note, 8.6 s
//   track 1 "Harbour Lights": no notes
//   track 2: channel 1, 18 notes, g4 (67) to e5 (76)
std::string MidiLines(const std::string& path, const MidiDescription& description) {
    std::string text = Escaped(path) + ": MIDI type " + std::to_string(description.type) + ", " +
                       std::to_string(description.tracks.size()) +
                       (description.tracks.size() == 1 ? " track, " : " tracks, ") +
                       std::to_string(description.ticksPerQuarter) + " ticks per quarter note, " +
                       TenthsOfSeconds(description.lengthMs) +
                       (description.ours ? ", written by Tunewright\n" : "\n");
    for (const MidiTrack& track : description.tracks) {
        std::string head = "  track " + std::to_string(track.number);
        if (!track.name.empty()) {
            head += " \"" + Printable(track.name) + "\"";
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

//   as a tune: "Harbour Ligh" (code HARB), 18 notes, 8.6 s
std::string MidiTuneLine(const Tune& tune) {
    const std::span<const NoteEntry> entries = tune.notes.Entries();
    return "  as a tune: \"" + Printable(tune.name) + "\" (code " + Printable(CodeText(tune)) +
           "), " + std::to_string(entries.size()) + " notes, " +
           TenthsOfSeconds(PlayingTimeMs(entries)) + "\n";
}

// The file's tracks and channels, and the tune it gives when it gives one.
std::string MidiJsonLine(const std::string& path, const MidiDescription& description,
                         const Tune* tune) {
    std::string json = "{\"file\": " + JsonString(path, true) +
                       ", \"midi\": {\"type\": " + std::to_string(description.type) +
                       ", \"ticks_per_quarter\": " + std::to_string(description.ticksPerQuarter) +
                       ", \"duration_ms\": " + std::to_string(description.lengthMs) +
                       ", \"tunewright\": " + (description.ours ? "true" : "false") +
                       ", \"tracks\": [";
    for (std::size_t t = 0; t < description.tracks.size(); ++t) {
        const MidiTrack& track = description.tracks[t];
        json += std::string(t == 0 ? "" : ", ") + "{\"track\": " + std::to_string(track.number) +
                ", \"name\": " + JsonString(track.name, false) + ", \"channels\": [";
        for (std::size_t c = 0; c < track.channels.size(); ++c) {
            const MidiChannelPart& part = track.channels[c];
            json += std::string(c == 0 ? "" : ", ") +
                    "{\"channel\": " + std::to_string(part.channel) +
                    ", \"notes\": " + std::to_string(part.notes) +
                    ", \"lowest\": " + std::to_string(part.lowest) +
                    ", \"highest\": " + std::to_string(part.highest) +
                    ", \"percussion\": " + (part.percussion ? "true" : "false") + "}";
        }
        json += "]}";
    }
    json += "]}";
    if (tune != nullptr) {
        const std::span<const NoteEntry> entries = tune->notes.Entries();
        json += ", \"name\": " + JsonString(tune->name, false) +
                ", \"code\": " + JsonString(CodeText(*tune), false) +
                ", \"notes\": " + std::to_string(entries.size()) +
                ", \"duration_ms\": " + std::to_string(PlayingTimeMs(entries)) +
                ", \"entries\": " + JsonEntries(entries);
    }
    return json + "}\n";
}

class ShowRun {
public:
    explicit ShowRun(const ShowOptions& options) : options_(options) {}

    int Run() {
        for (const std::string& path : options_.files) {
            try {
                ShowFile(path);
            } catch (const std::exception& error) {
                // Nothing is written, so a file that cannot be read stops nothing else.
                faulted_ = true;
                ReportError(error.what());
            }
            if (outputError_ != 0) {
                break;
            }
        }
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            NoteOutputError();
        }
        if (outputError_ != 0) {
            std::fprintf(stderr, "tunewright-cli: cannot write standard output: %s\n",
                         std::strerror(outputError_));
            return kStoppedByFault;
        }
        return faulted_ ? kStoppedByFault : anyFailed_ ? kSomeFailed : kAllDone;
    }

private:
    void ShowFile(const std::string& path) {
        std::vector<std::uint8_t> bytes;
        ReadFailure failure;
        SourceFile source(path);
        const bool read = ReadWholeSource(source, bytes, failure);
        source.Close();
        if (read && LooksLikeMidi(bytes)) {
            ShowMidi(path, bytes);
            return;
        }
        std::int32_t id = 0;
        ReFileDetails details;
        if (!read || !ReadReFile(bytes, *tune_, id, failure, details)) {
            anyFailed_ = true;
            Warn(Escaped(path) + ": " + Describe(failure));
            return;
        }
        const std::span<const NoteEntry> entries = StreamEntries(*tune_, details);
        if (options_.rtttl) {
            const RttlLine line = WriteRttl(*tune_, details.pauseAdded);
            Print(line.text);
            ReportInexact(path, line);
            ReportMarks(path, details);
        } else if (options_.json) {
            Print(JsonLine(path, id, *tune_, entries));
        } else {
            Print(SummaryLine(path, id, *tune_, entries));
        }
    }

    // A MIDI file's tracks and channels, then the tune that converting it with the options
    // gives; as RTTL, only the tune.
    void ShowMidi(const std::string& path, std::span<const std::uint8_t> bytes) {
        MidiDescription description;
        ReadFailure failure;
        if (!DescribeMidi(bytes, description, failure)) {
            anyFailed_ = true;
            Warn(Escaped(path) + ": " + Describe(failure));
            return;
        }
        MidiOptions options = options_.midi;
        options.fallbackTitle = NameWithoutExtension(path);
        MidiReport report;
        const bool read = ReadMidi(bytes, options, *tune_, report, failure);
        if (options_.rtttl) {
            if (read) {
                const RttlLine line = WriteRttl(*tune_, false);
                Print(line.text);
                ReportInexact(path, line);
            }
        } else if (options_.json) {
            Print(MidiJsonLine(path, description, read ? tune_.get() : nullptr));
        } else {
            Print(MidiLines(path, description));
            if (read) {
                Print(MidiTuneLine(*tune_));
            }
        }
        if (!read) {
            anyFailed_ = true;
            Warn(Escaped(path) + ": " + Describe(failure));
        }
        for (const std::string& warning : report.warnings) {
            Warn(Escaped(path) + ": " + warning);
        }
    }

    // Says on standard error what converting the printed tune would not give back.
    void ReportInexact(const std::string& path, const RttlLine& line) {
        if (line.differingEntries != 0) {
            anyFailed_ = true;
            Warn(Escaped(path) +
                 ": no single tempo and default duration give every entry; the tune " +
                 "printed is the closest, and " + std::to_string(line.differingEntries) +
                 (line.differingEntries == 1 ? " entry differs" : " entries differ"));
        }
        if (line.differingEntries == 0) {
            ReportNonStandard(path, line);
        }
        if (line.titleDiffers) {
            anyFailed_ = true;
            Warn(Escaped(path) +
                 ": no title gives this name and code; the title printed is the closest");
        }
    }

    void ReportMarks(const std::string& path, const ReFileDetails& details) {
        if (!details.marksAsWritten) {
            anyFailed_ = true;
            Warn(Escaped(path) + ": the marks are not where a converter puts them (" +
                 Describe(details.unexpectedMark) + "); converting the tune puts them there");
        }
    }

    // Says on standard error which header value some players may not read. The bytes are
    // still exact, so the file counts as shown.
    void ReportNonStandard(const std::string& path, const RttlLine& line) {
        if (!line.standardDurations) {
            Warn(Escaped(path) + ": no tempo gives every entry with the durations 1, 2, 4, 8, " +
                 "16 and 32 alone; the default printed, d=" + std::to_string(line.defaultDuration) +
                 ", is none of them");
        }
        if (!line.standardTempo) {
            Warn(Escaped(path) + ": no standard tempo gives every entry; the tempo printed, b=" +
                 std::to_string(line.tempo) + ", is not one of the 32 standard ones");
        }
    }

    void Print(const std::string& text) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            NoteOutputError();
        }
    }

    // Standard error, after what standard output already holds, so that a terminal shows the
    // two in order.
    void Warn(const std::string& message) {
        if (std::fflush(stdout) != 0) {
            NoteOutputError();
        }
        std::fprintf(stderr, "%s\n", message.c_str());
    }

    void NoteOutputError() {
        if (outputError_ == 0) {
            outputError_ = errno != 0 ? errno : EIO;
        }
    }

    const ShowOptions& options_;
    // A tune holds its full note table: one, off the stack, serves every file.
    std::unique_ptr<Tune> tune_ = std::make_unique<Tune>();
    bool anyFailed_ = false;
    bool faulted_ = false;
    int outputError_ = 0;
};

}  // namespace

CommandRunner SetUpShow(CLI::App& show) {
    auto options = std::make_shared<ShowOptions>();
    CLI::Option* json = show.add_flag(
        "--json", options->json, "One JSON object per file, every entry a [pitch, duration] pair");
    show.add_flag("--rtttl", options->rtttl,
                  "Each file back as one line of RTTL that converts into the same bytes")
        ->excludes(json);
    AddMidiOptions(show, options->midi);
    show.add_option("files", options->files,
                    "RE files and MIDI files to show, in order; a MIDI file's tracks and channels "
                    "are listed with the tune it converts into")
        ->type_name("FILE");
    return [options](std::vector<std::string> afterSeparator) {
        for (std::string& path : afterSeparator) {
            options->files.push_back(std::move(path));
        }
        if (options->files.empty()) {
            throw UsageError("show needs at least one file");
        }
        return RunShow(*options);
    };
}

int RunShow(const ShowOptions& options) {
    return ShowRun(options).Run();
}

}  // namespace tunewright::cli
