// The core's API for the page in the browser, through embind: one function per action, each
// taking a file's name and bytes and answering a plain object. A C++ exception would reach
// JavaScript as a bare number, so every function catches and answers `ok: false` with the reason.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "batch/batch.h"
#include "batch/batch_log.h"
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

// The extensions a source may have, for the file picker and for telling a dropped file; the one
// place the page takes them from. The window's Convert dialog offers the same.
const char* const kSourceExtensions[] = {".txt", ".rttl", ".rtx", ".rtttl", ".mid", ".midi"};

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

// "id 100, 57 notes, 14.3 s": what the window's log says of an RE file on hover.
std::string ReFileText(std::span<const std::uint8_t> bytes) {
    Tune tune;
    ReadFailure failure;
    MidiReading reading;
    MemorySource source(bytes);
    if (!ReadAsFormat(ReFormat(), source, "", tune, failure, &reading, ReEntries::kHeard)) {
        return Describe(failure);
    }
    const std::span<const NoteEntry> entries = tune.notes.Entries();
    return "id " + std::to_string(reading.found.id.value_or(0)) + ", " +
           std::to_string(entries.size()) + " notes, " + TenthsOfSeconds(PlayingTimeMs(entries));
}

std::string LineOf(OutcomeKind kind, const std::string& name) {
    FileOutcome outcome;
    outcome.kind = kind;
    outcome.source = name;
    // The outcome texts hold no control characters: escaping the line escapes the name.
    return Escape(LogLine(outcome), EscapePolicy::kTerminalLine);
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

// Converts the source `name` (RTTL or MIDI, by its bytes) into the RE file numbered `id`:
// {ok, line, reName, bytes, detail, warnings} or {ok: false, line, reason, message}, `line` the
// log line, `message` the reason as the CLI words it on standard error.
val Convert(const std::string& name, const val& source, std::int32_t id) {
    return Guarded(name, [&] {
        const std::vector<std::uint8_t> bytes = BytesOf(source);
        std::vector<std::uint8_t> reFile;
        ReadFailure failure;
        MidiReading midi;
        const bool converted = ConvertSourceBytes(bytes, name, id, reFile, failure, &midi);
        val outcome = converted ? val::object()
                                : Failed(Describe(failure), Shown(name) + ": " + Describe(failure));
        outcome.set("ok", converted);
        outcome.set(
            "line",
            LineOf(converted ? OutcomeKind::kConverted : OutcomeKind::kConversionFailed, name));
        std::vector<std::string> warnings;
        for (const std::string& warning : midi.warnings) {
            warnings.push_back(Shown(name) + ": " + warning);
        }
        outcome.set("warnings", StringsOf(warnings));
        if (converted) {
            // The name OutputPathFor gives the RE file beside its source.
            outcome.set("reName", std::string(LogName(WithExtension(name, ".re"))));
            outcome.set("bytes", ArrayOf(reFile));
            outcome.set("detail", ReFileText(reFile));
        }
        return outcome;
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

// What `show` says of the RE file `name`: {ok, text} or {ok: false, reason, message}.
val Show(const std::string& name, const val& file) {
    return Guarded(name, [&] {
        const std::vector<std::uint8_t> bytes = BytesOf(file);
        Tune tune;
        ReadFailure failure;
        MidiReading reading;
        MemorySource source(bytes);
        if (!FitsItsFormat(ReFormat(), bytes.size(), failure) ||
            !ReadAsFormat(ReFormat(), source, name, tune, failure, &reading, ReEntries::kHeard)) {
            return Failed(Describe(failure), Shown(name) + ": " + Describe(failure));
        }
        val outcome = val::object();
        outcome.set("ok", true);
        outcome.set("text",
                    SummaryLine(name, reading.found.id.value_or(0), tune, tune.notes.Entries()));
        return outcome;
    });
}

// The samples of the tune file `name` (an RE file by its name, a MIDI file by its bytes, an RTTL
// source otherwise), as `render` makes them: {ok, samples: Int16Array, sampleRate} or
// {ok: false, reason, message}.
val Render(const std::string& name, const val& file, int sampleRate, bool sine) {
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
        if (!ReadTuneBytes(bytes, name, tune, failure)) {
            return Failed(Describe(failure), Shown(name) + ": " + Describe(failure));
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
                messages.push_back(Shown(name) + ": line " + std::to_string(number) +
                                   " is longer than " + std::to_string(kMaxCollectionLine) +
                                   " bytes and is skipped");
                continue;
            }
            if (IsBlankLine(line)) {
                continue;
            }
            if (!HasTitle(line)) {
                messages.push_back(Shown(name) + ": line " + std::to_string(number) +
                                   " has no ':' after a title and is skipped");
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

val SourceExtensions() {
    val array = val::array();
    for (const char* extension : kSourceExtensions) {
        array.call<void>("push", std::string(extension));
    }
    return array;
}

EMSCRIPTEN_BINDINGS(tunewright) {
    emscripten::function("parseFirstId", &ParseId);
    emscripten::function("convert", &Convert);
    emscripten::function("stamp", &Stamp);
    emscripten::function("show", &Show);
    emscripten::function("render", &Render);
    emscripten::function("split", &Split);
    emscripten::function("sourceExtensions", &SourceExtensions);
}

}  // namespace tunewright::web
