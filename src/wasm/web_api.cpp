// The core's API for the page in the browser, through embind: one function per action, each
// taking a file's name and bytes and answering a plain object. A C++ exception would reach
// JavaScript as a bare number, so every function catches and answers `ok: false` with the reason.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "batch/batch.h"
#include "batch/batch_log.h"
#include "batch/split_collection.h"
#include "batch/tune_bytes.h"
#include "batch/tune_summary.h"
#include "common/errors.h"
#include "common/paths.h"
#include "common/read_failure.h"
#include "common/text_escaping.h"
#include "files/byte_source.h"
#include "formats/formats.h"
#include "formats/rttl_text.h"
#include "sound/renderer.h"

namespace tunewright::web {

namespace {

using emscripten::val;

// The choices of the page's MIDI dialog, as the CLI's options take them: {track, channel,
// allParts, start, seconds, transpose}, each left out (or null) for the default. A value out of
// the CLI's range is refused with the CLI's range.
std::optional<int> Choice(const val& choices, const char* key, int lowest, int highest) {
    const val value = choices[key];
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    const double number = value.as<double>();
    if (!(number >= lowest && number <= highest) || number != static_cast<int>(number)) {
        throw Error(std::string(key) + " is not a whole number from " + std::to_string(lowest) +
                    " to " + std::to_string(highest));
    }
    return static_cast<int>(number);
}

MidiOptions MidiOptionsOf(const val& choices) {
    MidiOptions options;
    if (choices.isUndefined() || choices.isNull()) {
        return options;
    }
    options.track = Choice(choices, "track", 1, 65535);
    options.channel = Choice(choices, "channel", 1, 16);
    options.allParts = choices["allParts"].isTrue();
    options.transpose = Choice(choices, "transpose", -127, 127);
    if (const std::optional<int> start = Choice(choices, "start", 0, 86400)) {
        options.start = static_cast<std::uint32_t>(*start);
    }
    if (const std::optional<int> seconds = Choice(choices, "seconds", 1, 86400)) {
        options.seconds = static_cast<std::uint32_t>(*seconds);
    }
    return options;
}

std::vector<std::uint8_t> BytesOf(const val& array) {
    std::vector<std::uint8_t> bytes(array["length"].as<std::size_t>());
    val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
    return bytes;
}

// A copy in JavaScript's memory: a view of the module's memory would move when it grows.
template <typename T>
val ArrayOf(const std::vector<T>& values) {
    const char* type = sizeof(T) == 1 ? "Uint8Array" : "Int16Array";
    return val::global(type).new_(emscripten::typed_memory_view(values.size(), values.data()));
}

val StringsOf(const std::vector<std::string>& texts) {
    val array = val::array();
    for (const std::string& text : texts) {
        array.call<void>("push", text);
    }
    return array;
}

// A name as the CLI shows it in a message.
std::string Shown(const std::string& name) {
    return Escape(name, EscapePolicy::kTerminalLine);
}

val Failed(const std::string& reason, const std::string& message) {
    val outcome = val::object();
    outcome.set("ok", false);
    outcome.set("reason", reason);
    outcome.set("message", message);
    return outcome;
}

// What the CLI says on standard error of the file `name` for each line of `said`, in order.
val SaidOf(const std::string& name, std::initializer_list<const std::vector<std::string>*> said) {
    val lines = val::array();
    for (const std::vector<std::string>* group : said) {
        for (const std::string& line : *group) {
            lines.call<void>("push", Shown(name) + ": " + line);
        }
    }
    return lines;
}

// Why the file `name` did not read: the reason, and the CLI's message of it.
val NotRead(const std::string& name, const ReadFailure& failure) {
    return Failed(Describe(failure), Shown(name) + ": " + Describe(failure));
}

// Runs `action`, answering its outcome, or what stopped it: an exception never leaves the module.
template <typename Action>
val Guarded(const std::string& name, Action action) {
    try {
        return action();
    } catch (const std::bad_alloc&) {
        return Failed(std::strerror(ENOMEM), Shown(name) + ": " + std::strerror(ENOMEM));
    } catch (const std::exception& error) {
        return Failed(error.what(), Shown(name) + ": " + error.what());
    }
}

// "id 100, 54 notes, 3 pauses, 14.3 s": what the window's log says of an RE file on hover.
std::string ReFileText(std::span<const std::uint8_t> bytes) {
    Tune tune;
    ReadFailure failure;
    MidiReading reading;
    MemorySource source(bytes);
    if (!ReadAsFormat(ReFormat(), source, "", tune, failure, &reading, ReEntries::kHeard)) {
        return Describe(failure);
    }
    const std::span<const NoteEntry> entries = tune.notes.Entries();
    const std::size_t pauses = PausesIn(entries);
    const auto counted = [](std::size_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    return "id " + std::to_string(reading.found.id.value_or(0)) + ", " +
           counted(entries.size() - pauses, "note", "notes") + ", " +
           counted(pauses, "pause", "pauses") + ", " + TenthsOfSeconds(PlayingTimeMs(entries));
}

// The page holds a source whole in memory, and reads no more of a file than this: more than any
// format holds but RTTL, whose collections the CLI reads line by line (`split`).
constexpr std::uint64_t kLargestPageFile = 16 * 1024 * 1024;

std::string BeyondThePage(std::uint64_t size) {
    return "the file holds " + std::to_string(size) + " bytes, more than the page reads (" +
           std::to_string(kLargestPageFile) + ")";
}

std::string LineOf(OutcomeKind kind, const std::string& name) {
    FileOutcome outcome;
    outcome.kind = kind;
    outcome.source = name;
    // The outcome texts hold no control characters: escaping the line escapes the name.
    return Escape(LogLine(outcome), EscapePolicy::kTerminalLine);
}

// A failed conversion's outcome, as `convert` answers it; `midi` whether the source was read as
// a MIDI file.
val ConversionFailed(const std::string& name, const ReadFailure& failure, const val& warnings,
                     bool midi) {
    val outcome = NotRead(name, failure);
    // What the reason's hint offers, for the page to make it an action.
    outcome.set("collectionTunes", static_cast<double>(failure.collectionTunes));
    outcome.set("fittingTranspose",
                failure.fittingTranspose ? val(*failure.fittingTranspose) : val::null());
    outcome.set("line", LineOf(OutcomeKind::kConversionFailed, name));
    outcome.set("warnings", warnings);
    outcome.set("midi", midi);
    return outcome;
}

}  // namespace

// {ok, id} for a First ID text, or {ok: false, reason} worded as the window's error box says it.
val ParseId(const std::string& text) {
    val outcome = val::object();
    try {
        outcome.set("id", ParseFirstId(text));
        outcome.set("ok", true);
    } catch (const InvalidIntegerError& invalid) {
        return Failed(invalid.Explained(), invalid.Explained());
    }
    return outcome;
}

// Converts the source `name` (any format the table reads, told by its bytes and name) into the RE
// file numbered `id`, a MIDI file with `choices` (MidiOptionsOf): {ok, line, reName, bytes,
// detail, warnings, midi} or {ok: false, line, reason, message, warnings, midi, collectionTunes,
// fittingTranspose}, `line` the log line, `message` the reason as the CLI words it on standard
// error, `midi` whether the source was read as a MIDI file, `collectionTunes` the tunes of the
// collection the source is (0 when it is none: "Split into N tunes"), `fittingTranspose` the
// --transpose that fits the whole tune, or null.
val Convert(const std::string& name, const val& source, std::int32_t id, const val& choices) {
    return Guarded(name, [&] {
        const std::vector<std::uint8_t> bytes = BytesOf(source);
        std::vector<std::uint8_t> reFile;
        ReadFailure failure;
        MidiReading midi;
        midi.options = MidiOptionsOf(choices);
        const bool converted = ConvertSourceBytes(bytes, name, id, reFile, failure, &midi);
        const val warnings = SaidOf(name, {&midi.warnings});
        const bool readAsMidi = midi.format == &MidiFormat();
        if (!converted) {
            return ConversionFailed(name, failure, warnings, readAsMidi);
        }
        val outcome = val::object();
        outcome.set("ok", true);
        outcome.set("line", LineOf(OutcomeKind::kConverted, name));
        outcome.set("warnings", warnings);
        outcome.set("midi", readAsMidi);
        // The name OutputPathFor gives the RE file beside its source.
        outcome.set("reName", std::string(LogName(WithExtension(name, ".re"))));
        outcome.set("bytes", ArrayOf(reFile));
        outcome.set("detail", ReFileText(reFile));
        return outcome;
    });
}

// What `convert` answers of the source `name` that holds `size` bytes, more than the page reads
// (kLargestPageFile), `head` its first bytes: the CLI's reason where the format that the head and
// size give has a limit, which every format but RTTL has; else that the page reads no more.
val ConvertOversized(const std::string& name, const val& head, double size) {
    return Guarded(name, [&] {
        const std::vector<std::uint8_t> bytes = BytesOf(head);
        const auto fileSize = static_cast<std::uint64_t>(size);
        const FormatRow& format = ProbeFormat(
            std::span(bytes).first(std::min(bytes.size(), kProbeBytes)), fileSize, name);
        ReadFailure failure;
        if (FitsItsFormat(format, fileSize, failure)) {
            failure = {BeyondThePage(fileSize), std::nullopt};
        }
        // Its bytes are not all here: no MIDI dialog can read them again.
        return ConversionFailed(name, failure, val::array(), false);
    });
}

// Renumbers the RE file `name` as `id`: {ok, line, bytes, previousId} or, for a file that is not
// an RE file, {ok: false, reason, message}, `message` as the CLI and the window word it.
val Stamp(const std::string& name, const val& file, std::int32_t id) {
    return Guarded(name, [&] {
        std::vector<std::uint8_t> bytes = BytesOf(file);
        std::int32_t previousId = 0;
        ReadFailure failure;
        if (!StampReBytes(bytes, id, previousId, failure)) {
            return Failed(failure.reason, NotReFileError(name, failure.reason).what());
        }
        val outcome = val::object();
        outcome.set("ok", true);
        outcome.set("line", LineOf(OutcomeKind::kStamped, name));
        outcome.set("bytes", ArrayOf(bytes));
        outcome.set("previousId", previousId);
        return outcome;
    });
}

// What `stamp` answers of the file `name` that holds `size` bytes, more than the page reads.
val StampOversized(const std::string& name, double size) {
    const std::string reason = BeyondThePage(static_cast<std::uint64_t>(size));
    return Failed(reason, NotReFileError(name, reason).what());
}

// What plain `show` says of the tune file `name`, of any format, a MIDI file with `choices`:
// {ok, text, messages}, `text` its standard output, `messages` its lines on standard error, `ok`
// false where the file counts as not shown.
val Show(const std::string& name, const val& file, const val& choices) {
    return Guarded(name, [&] {
        const std::vector<std::uint8_t> bytes = BytesOf(file);
        Tune tune;
        ReadFailure failure;
        MidiReading reading;
        reading.options = MidiOptionsOf(choices);
        reading.keepMidiBytes = true;
        const bool read =
            ReadTuneBytes(bytes, name, tune, failure, &reading, ReEntries::kForWriting);
        const ShownText shown = ShowText(name, tune, reading, read, failure);
        val outcome = val::object();
        outcome.set("ok", !shown.failed);
        outcome.set("text", shown.out);
        outcome.set("messages", StringsOf(shown.messages));
        return outcome;
    });
}

// The tune file `name` written by the writer row `to` ("mid", "rtttl", "imy", "ott"), as
// `export --to` writes it beside its source, a MIDI file with `choices`: {ok, fileName, bytes,
// messages, inexact} or {ok: false, reason, message}, `messages` what the CLI says on standard
// error of the file.
val Export(const std::string& name, const val& file, const std::string& to, const val& choices) {
    return Guarded(name, [&] {
        const FormatRow* row = FormatNamed(to);
        if (row == nullptr || row->write == nullptr) {
            const std::string reason = "no format named " + to + " is written here";
            return Failed(reason, reason);
        }
        const std::vector<std::uint8_t> bytes = BytesOf(file);
        FormatBytes written;
        ReadFailure failure;
        MidiReading midi;
        midi.options = MidiOptionsOf(choices);
        if (!ExportSourceBytes(bytes, name, *row, written, failure, &midi)) {
            return NotRead(name, failure);
        }
        val outcome = val::object();
        outcome.set("ok", true);
        outcome.set("fileName", std::string(LogName(WithExtension(name, row->Extension()))));
        outcome.set("bytes", ArrayOf(written.bytes));
        outcome.set("messages", SaidOf(name, {&midi.warnings, &written.warnings}));
        outcome.set("inexact", written.inexact);
        return outcome;
    });
}

// The parts of the MIDI file `name` and the one the default takes, as `show` names them:
// {ok, parts: [{track, channel, label, notes, lowest, highest, percussion, reason}], chosen
// (an index into parts, or -1), everyPart, reason, defaultLine} or {ok: false, reason, message}.
val MidiParts(const std::string& name, const val& file) {
    return Guarded(name, [&] {
        const std::vector<std::uint8_t> bytes = BytesOf(file);
        MidiPartChoice choice;
        ReadFailure failure;
        if (!FitsItsFormat(MidiFormat(), bytes.size(), failure) ||
            !ChooseMidiPart(bytes, choice, failure)) {
            return NotRead(name, failure);
        }
        val parts = val::array();
        for (const MidiPart& part : choice.parts) {
            val listed = val::object();
            listed.set("track", part.track);
            listed.set("channel", part.channel);
            listed.set("sharesTrack", part.sharesTrack);
            listed.set("label", PartLabel(part));
            listed.set("notes", static_cast<double>(part.notes));
            listed.set("lowest", part.lowest);
            listed.set("highest", part.highest);
            listed.set("percussion", part.percussion);
            listed.set("reason", part.reason);
            parts.call<void>("push", listed);
        }
        val outcome = val::object();
        outcome.set("ok", true);
        outcome.set("parts", parts);
        outcome.set("chosen", choice.chosen ? static_cast<int>(*choice.chosen) : -1);
        outcome.set("everyPart", choice.everyPart);
        outcome.set("reason", choice.reason);
        return outcome;
    });
}

// The samples of the tune file `name` (any format the table reads, a MIDI file with `choices`),
// as `render` makes them: {ok, samples: Int16Array, sampleRate} or
// {ok: false, reason, message}.
val Render(const std::string& name, const val& file, int sampleRate, bool sine,
           const val& choices) {
    return Guarded(name, [&] {
        if (sampleRate < kLowestSampleRate || sampleRate > kHighestSampleRate) {
            const std::string reason = "the sample rate " + std::to_string(sampleRate) +
                                       " is not from " + std::to_string(kLowestSampleRate) +
                                       " to " + std::to_string(kHighestSampleRate);
            return Failed(reason, reason);
        }
        const std::vector<std::uint8_t> bytes = BytesOf(file);
        Tune tune;
        ReadFailure failure;
        MidiReading midi;
        midi.options = MidiOptionsOf(choices);
        if (!ReadTuneBytes(bytes, name, tune, failure, &midi)) {
            return NotRead(name, failure);
        }
        ToneRenderer renderer(tune.notes.Entries(),
                              {sine ? Wave::kSine : Wave::kSquare, sampleRate});
        std::vector<std::int16_t> samples(static_cast<std::size_t>(renderer.TotalSamples()));
        const std::size_t rendered = renderer.Render(samples);
        samples.resize(rendered);
        val outcome = val::object();
        outcome.set("ok", true);
        outcome.set("samples", ArrayOf(samples));
        outcome.set("sampleRate", sampleRate);
        return outcome;
    });
}

// Splits the collection `name` as `split` does into a folder of its own: {ok, files: [{name,
// bytes}], messages}, every tune a file named after its title (numbered past the names taken
// before it), `messages` the lines skipped, as the CLI words them.
val Split(const std::string& name, const val& file) {
    return Guarded(name, [&] {
        const std::vector<std::uint8_t> bytes = BytesOf(file);
        MemorySource source(bytes);
        CollectionLines lines(source, kMaxCollectionLine);
        std::unordered_map<std::string, unsigned> nextAttempt;
        std::unordered_set<std::string> taken;
        val files = val::array();
        std::vector<std::string> messages;
        std::vector<std::uint8_t> line;
        std::size_t number = 0;
        for (CollectionLines::Line kind = lines.Next(line, number);
             kind != CollectionLines::Line::kEnd; kind = lines.Next(line, number)) {
            if (kind == CollectionLines::Line::kTooLong) {
                messages.push_back(Shown(name) + ": line " + std::to_string(number) + " " +
                                   SkipReason(SplitLog::Skipped::kTooLong) + " and is skipped");
                continue;
            }
            if (IsBlankLine(line)) {
                continue;
            }
            if (!HasTitle(line)) {
                messages.push_back(Shown(name) + ": line " + std::to_string(number) + " " +
                                   SkipReason(SplitLog::Skipped::kNoTitle) + " and is skipped");
                continue;
            }
            const std::string stem = StemForTitle(line);
            unsigned& attempt = nextAttempt.try_emplace(stem, 1).first->second;
            std::string fileName = NumberedFileName(stem, attempt);
            // A numbered name may be another title's first name ("Song-2"): the next one then.
            while (taken.contains(fileName)) {
                fileName = NumberedFileName(stem, ++attempt);
            }
            ++attempt;
            taken.insert(fileName);
            val tune = val::object();
            tune.set("name", fileName);
            tune.set("bytes", ArrayOf(line));
            files.call<void>("push", tune);
        }
        val outcome = val::object();
        outcome.set("ok", true);
        outcome.set("files", files);
        outcome.set("messages", StringsOf(messages));
        return outcome;
    });
}

// The extensions of every source format the table reads (".txt", ".mid", ".imy", ...), for the
// file picker and for telling a dropped file: RE files are renumbered, not converted.
val SourceExtensions() {
    val array = val::array();
    for (const FormatRow& row : Formats()) {
        if (!row.Reads() || &row == &ReFormat()) {
            continue;
        }
        for (const std::string_view extension : row.extensions) {
            array.call<void>("push", "." + std::string(extension));
        }
    }
    return array;
}

// The formats that `exportTune` writes: [{name, description, extension}], in the table's order.
val ExportFormats() {
    val array = val::array();
    for (const FormatRow& row : Formats()) {
        if (row.write == nullptr) {
            continue;
        }
        val format = val::object();
        format.set("name", std::string(row.name));
        format.set("description", std::string(row.description));
        format.set("extension", row.Extension());
        array.call<void>("push", format);
    }
    return array;
}

EMSCRIPTEN_BINDINGS(tunewright) {
    emscripten::function("parseFirstId", &ParseId);
    emscripten::function("convert", &Convert);
    emscripten::function("convertOversized", &ConvertOversized);
    emscripten::function("stamp", &Stamp);
    emscripten::function("stampOversized", &StampOversized);
    emscripten::constant("largestPageFile", static_cast<double>(kLargestPageFile));
    emscripten::function("show", &Show);
    emscripten::function("render", &Render);
    emscripten::function("split", &Split);
    emscripten::function("exportTune", &Export);
    emscripten::function("midiParts", &MidiParts);
    emscripten::function("sourceExtensions", &SourceExtensions);
    emscripten::function("exportFormats", &ExportFormats);
    // The rate `render` and `export --to wav` take by default.
    emscripten::constant("defaultSampleRate", kDefaultSampleRate);
}

}  // namespace tunewright::web
