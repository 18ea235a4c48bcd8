#include "cli/show_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "batch/tune_file.h"
#include "batch/tune_summary.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/help_format.h"
#include "cli/midi_options.h"
#include "common/errors.h"
#include "common/text_escaping.h"
#include "files/file.h"
#include "formats/formats.h"
#include "formats/rttl_text.h"
#include "tune/tune.h"

namespace tunewright::cli {

namespace {

std::string_view CodeText(const Tune& tune) {
    return {reinterpret_cast<const char*>(tune.code.data()), tune.code.size()};
}

// A tune's bytes as a JSON string: each byte is the character of that number (U+0000 to
// U+00FF), as the name and the code are bytes, not text.
std::string CharactersOfBytes(std::string_view bytes) {
    std::string utf8;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// `bytes` as UTF-8 text, with what is not valid UTF-8 replaced by U+FFFD, as the JSON library
// replaces it.
std::string ValidUtf8(std::string_view bytes) {
    const std::string quoted =
        nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

// One line of JSON. The keys keep their order; the output is ASCII, every other character an
// escape. A file name that is not valid UTF-8 (a Latin-1 name, say) is written with U+FFFD in
// place of the bytes that are not, and "file_bytes" holds the name's bytes so that a script can
// open the file.
void AddFile(nlohmann::ordered_json& line, const std::string& path) {
    line["file"] = ValidUtf8(path);
    if (line["file"].get_ref<const std::string&>() != path) {
        line["file_bytes"] = std::vector<std::uint8_t>(path.begin(), path.end());
    }
}

void AddTune(nlohmann::ordered_json& line, const Tune& tune, std::span<const NoteEntry> entries) {
    line["name"] = CharactersOfBytes(tune.name);
    line["code"] = CharactersOfBytes(CodeText(tune));
    // Every entry, pauses included, as "notes" has always counted them for scripts.
    line["notes"] = entries.size();
    line["pauses"] = PausesIn(entries);
    line["duration_ms"] = PlayingTimeMs(entries);
    auto& pairs = line["entries"] = nlohmann::ordered_json::array();
    for (const NoteEntry& entry : entries) {
        pairs.push_back({entry.pitch, entry.duration});
    }
}

std::string JsonLine(const std::string& path, std::int32_t id, const Tune& tune,
                     std::span<const NoteEntry> entries) {
    nlohmann::ordered_json line;
    AddFile(line, path);
    line["id"] = id;
    AddTune(line, tune, entries);
    return line.dump(-1, ' ', true) + "\n";
}

// The same for a MIDI file: "midi" holds its tracks and channels, and the tune's keys follow
// when the file gives a tune.
std::string MidiJsonLine(const std::string& path, const MidiDescription& description,
                         const Tune* tune) {
    nlohmann::ordered_json line;
    AddFile(line, path);
    auto& midi = line["midi"];
    midi["type"] = description.type;
    midi["ticks_per_quarter"] = description.ticksPerQuarter;
    midi["duration_ms"] = description.lengthMs;
    midi["tunewright"] = description.ours;
    auto& tracks = midi["tracks"] = nlohmann::ordered_json::array();
    for (const MidiTrack& track : description.tracks) {
        nlohmann::ordered_json listed;
        listed["track"] = track.number;
        listed["name"] = CharactersOfBytes(track.name);
        auto& channels = listed["channels"] = nlohmann::ordered_json::array();
        for (const MidiChannelPart& part : track.channels) {
            channels.push_back({{"channel", part.channel},
                                {"notes", part.notes},
                                {"lowest", part.lowest},
                                {"highest", part.highest},
                                {"percussion", part.percussion}});
        }
        tracks.push_back(std::move(listed));
    }
    if (tune != nullptr) {
        AddTune(line, *tune, tune->notes.Entries());
    }
    return line.dump(-1, ' ', true) + "\n";
}

class ShowRun {
public:
    explicit ShowRun(const ShowOptions& options) : options_(options) {}

    int Run() {
        for (const std::string& path : options_.files) {
            try {
                ShowFile(path);
            } catch (const std::bad_alloc&) {
                // Said with the file it happened on, as any other fault.
                faulted_ = true;
                ReportError(Shown(path) + ": " + std::strerror(ENOMEM));
            } catch (const std::exception& error) {
                // Nothing is written, so a file that cannot be read stops nothing else.
                faulted_ = true;
                ReportError(error.what());
            }
            if (out_.Failed()) {
                break;
            }
        }
        if (const int error = out_.Finish(); error != 0) {
            return ReportOutputError("standard output", error);
        }
        return faulted_ ? kStoppedByFault : anyFailed_ ? kSomeFailed : kAllDone;
    }

private:
    void ShowFile(const std::string& path) {
        MidiReading reading{ToMidiOptions(options_.midi), {}};
        reading.keepMidiBytes = true;
        ReadFailure failure;
        const bool read = ReadTuneFile(path, tune_, failure, &reading, ReEntries::kForWriting);
        if (!options_.json && !options_.rtttl) {
            const ShownText shown = ShowText(path, tune_, reading, read, failure);
            out_.Write(shown.out);
            for (const std::string& message : shown.messages) {
                Warn(message);
            }
            anyFailed_ = anyFailed_ || shown.failed;
            return;
        }
        if (reading.format == &MidiFormat() && !reading.midiBytes.empty()) {
            ShowMidi(path, reading, read, failure);
            return;
        }
        if (!read) {
            anyFailed_ = true;
            Warn(Shown(path) + ": " + Describe(failure));
            return;
        }
        if (reading.format != &ReFormat()) {
            ShowTune(path, *reading.format, reading);
            return;
        }
        const TuneRead& found = reading.found;
        const std::span<const NoteEntry> entries =
            tune_.notes.Entries().first(tune_.notes.Entries().size() - (found.pauseAdded ? 1 : 0));
        const std::int32_t id = found.id.value_or(0);
        if (options_.rtttl) {
            const RttlLine line = WriteRttl(tune_, found.pauseAdded);
            out_.Write(line.text);
            ReportInexact(path, line);
            ReportMarks(path, found);
        } else {
            out_.Write(JsonLine(path, id, tune_, entries));
        }
    }

    // The tune of a source of another format (RTTL, ...): what converting it gives.
    void ShowTune(const std::string& path, const FormatRow& format, const MidiReading& reading) {
        if (options_.rtttl) {
            const RttlLine line = WriteRttl(tune_, false);
            out_.Write(line.text);
            ReportInexact(path, line);
        } else {
            nlohmann::ordered_json line;
            AddFile(line, path);
            line["format"] = std::string(format.name);
            AddTune(line, tune_, tune_.notes.Entries());
            out_.Write(line.dump(-1, ' ', true) + "\n");
        }
        for (const std::string& warning : reading.warnings) {
            Warn(Shown(path) + ": " + warning);
        }
    }

    // A MIDI file as JSON, its tracks and channels with the tune that converting it with the
    // options gives (`read`, or `failure` saying why not); as RTTL, only the tune.
    void ShowMidi(const std::string& path, const MidiReading& reading, bool read,
                  const ReadFailure& failure) {
        MidiDescription description;
        ReadFailure listing;
        if (!DescribeMidi(reading.midiBytes, description, listing)) {
            anyFailed_ = true;
            Warn(Shown(path) + ": " + Describe(listing));
            return;
        }
        if (options_.rtttl) {
            if (read) {
                const RttlLine line = WriteRttl(tune_, false);
                out_.Write(line.text);
                ReportInexact(path, line);
            }
        } else {
            out_.Write(MidiJsonLine(path, description, read ? &tune_ : nullptr));
        }
        if (!read) {
            anyFailed_ = true;
            Warn(Shown(path) + ": " + Describe(failure));
        }
        for (const std::string& warning : reading.warnings) {
            Warn(Shown(path) + ": " + warning);
        }
    }

    // Says on standard error what converting the printed tune would not give back.
    void ReportInexact(const std::string& path, const RttlLine& line) {
        if (line.differingEntries != 0) {
            anyFailed_ = true;
            Warn(Shown(path) +
                 ": no single tempo and default duration give every entry; the tune " +
                 "printed is the closest, and " + std::to_string(line.differingEntries) +
                 (line.differingEntries == 1 ? " entry differs" : " entries differ"));
        }
        if (line.differingEntries == 0) {
            ReportNonStandard(path, line);
        }
        if (line.titleDiffers) {
            anyFailed_ = true;
            Warn(Shown(path) +
                 ": no title gives this name and code; the title printed is the closest");
        }
    }

    void ReportMarks(const std::string& path, const TuneRead& found) {
        if (!found.marksAsWritten) {
            anyFailed_ = true;
            Warn(Shown(path) + ": the marks are not where a converter puts them (" +
                 Describe(found.unexpectedMark) + "); converting the tune puts them there");
        }
    }

    // Says on standard error which header value some players may not read. The bytes are
    // still exact, so the file counts as shown.
    void ReportNonStandard(const std::string& path, const RttlLine& line) {
        if (!line.standardDurations) {
            Warn(Shown(path) + ": no tempo gives every entry with the durations 1, 2, 4, 8, " +
                 "16 and 32 alone; the default printed, d=" + std::to_string(line.defaultDuration) +
                 ", is none of them");
        }
        if (!line.standardTempo) {
            Warn(Shown(path) + ": no standard tempo gives every entry; the tempo printed, b=" +
                 std::to_string(line.tempo) + ", is not one of the 32 standard ones");
        }
    }

    static std::string Shown(const std::string& path) {
        return Escape(path, EscapePolicy::kTerminalLine);
    }

    // Standard error, after what standard output already holds, so that a terminal shows the
    // two in order.
    void Warn(const std::string& message) {
        out_.Flush();
        std::fprintf(stderr, "%s\n", message.c_str());
    }

    const ShowOptions& options_;
    Tune tune_;
    TrackedOutput out_{stdout};
    bool anyFailed_ = false;
    bool faulted_ = false;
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
    HelpFormatter::ShowAsRequired(
        show.add_option("files", options->files,
                        "Tune files of any format to show, in order: an RE file's identifier and "
                        "tune, a MIDI file's tracks and channels with the tune it converts into, "
                        "another source's tune")
            ->type_name("FILE"));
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
