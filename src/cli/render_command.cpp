// tunewright-cli render: tunes as audio files beside their sources, or as WAV on standard
// output for a player to read from a pipe.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "batch/batch.h"
#include "batch/render_file.h"
#include "batch/tune_file.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/midi_options.h"
#include "common/errors.h"
#include "common/text_escaping.h"
#include "files/file.h"
#include "sound/audio_export.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tunewright::cli {

namespace {

constexpr std::string_view kRenderedOk = " -> Rendered OK";
constexpr std::string_view kStandardOutput = "-";

struct RenderOptionsText {
    std::vector<std::string> files;
    std::string out;
    std::string format;
    std::string wave = "square";
    std::string rate = std::to_string(kDefaultSampleRate);
    MidiOptionsText midi;
};

// A format's name as the table writes it, whatever its case ("FLAC" becomes "flac"); any other
// word is refused with the names there are: "mp3 not in {wav,flac,ogg}".
CLI::Validator AudioFormatChoice() {
    std::vector<std::pair<std::string, std::string>> names;
    std::string choice;
    for (const AudioFormatRow& row : kAudioFormats) {
        names.emplace_back(row.name, row.name);
        choice += (choice.empty() ? "{" : ",") + std::string(row.name);
    }
    choice += '}';
    const CLI::CheckedTransformer toName(names, CLI::ignore_case);
    return CLI::Validator(
        [toName, choice](std::string& text) {
            const std::string given = text;
            return toName(text).empty() ? std::string() : given + " not in " + choice;
        },
        choice);
}

// WAV on standard output, written as it is rendered: a full disk or a closed pipe stops it.
void WriteToStandardOutput(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        throw IoError("cannot write", "standard output", std::strerror(errno));
    }
}

// Where the sound goes: files beside their sources, the file `--out` names, or a stream that
// cannot be replaced and is written straight ahead (standard output for `--out -`, or an
// existing device or FIFO that `--out` names).
struct Destination {
    FolderCache folders;
    NamedOutput named;  // what --out leads to, when it names a file
};

// Renders one file; answers false when it does not fit its kind.
bool RenderOne(const std::string& path, const RenderOptionsText& text, AudioFormat format,
               const RenderOptions& options, Destination& destination, MidiReading& midi,
               ReadFailure& failure) {
    const bool toStandardOutput = text.out == kStandardOutput;
    if (text.out.empty()) {
        return RenderTuneFile(destination.folders, path, AudioPathFor(path, format), format,
                              options, failure, &midi);
    }
    if (!toStandardOutput && !destination.named.stream) {
        return RenderTuneFile(destination.folders, path, destination.named.folder,
                              destination.named.path, format, options, failure, &midi);
    }
    Tune tune;
    if (!ReadTuneFile(path, tune, failure, &midi)) {
        return false;
    }
    ToneRenderer renderer(tune.notes.Entries(), options);
    if (destination.named.stream) {
        OutputStream& stream = *destination.named.stream;
        StreamWav(
            renderer, [&stream](std::span<const std::uint8_t> bytes) { stream.Write(bytes); },
            stream.Path());
        return true;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    StreamWav(renderer, WriteToStandardOutput, "standard output");
    if (std::fflush(stdout) != 0) {
        throw IoError("cannot write", "standard output", std::strerror(errno));
    }
    return true;
}

// The format of the sound: --format, or the extension of the file --out names, `outFile` (the
// file a link leads to, for a link). A stream takes WAV, the one format that is written without
// going back.
AudioFormat ChooseFormat(const RenderOptionsText& text, bool toStream, const std::string& outFile) {
    std::optional<AudioFormat> format = AudioFormatNamed(text.format);
    if (toStream) {
        if (format.value_or(AudioFormat::kWav) != AudioFormat::kWav) {
            throw UsageError(text.out == kStandardOutput
                                 ? std::string("--out - writes WAV only")
                                 : "--out " + text.out +
                                       " is a device or FIFO, which takes WAV only");
        }
        return AudioFormat::kWav;
    }
    if (!format && !text.out.empty()) {
        format = AudioFormatOfPath(outFile);
        if (!format) {
            throw UsageError("--out " + outFile +
                             " has no audio file extension (.wav, .flac or .ogg); name the format "
                             "with --format");
        }
    }
    return format.value_or(AudioFormat::kWav);
}

int RunRender(const RenderOptionsText& text) {
    const bool toStandardOutput = text.out == kStandardOutput;
    if (text.files.empty()) {
        throw UsageError("render needs a file");
    }
    if (!text.out.empty() && text.files.size() != 1) {
        throw UsageError("--out takes exactly one file to render");
    }
    Destination destination;
    if (!text.out.empty() && !toStandardOutput) {
        // A device or FIFO is written as it is, never replaced; anything else but a regular
        // file, or a free name, is refused here, before anything is rendered.
        try {
            destination.named = NamedOutput::Find(
                destination.folders.FolderOfFile(text.out, "cannot write"), text.out);
        } catch (const std::exception& error) {
            ReportError(error.what());
            return kStoppedByFault;
        }
    }
    const AudioFormat format =
        ChooseFormat(text, toStandardOutput || destination.named.stream, destination.named.path);
    const RenderOptions options{text.wave == "sine" ? Wave::kSine : Wave::kSquare,
                                std::stoi(text.rate)};
    // Standard output carries the sound itself then: the log goes to standard error.
    TrackedOutput log(toStandardOutput || (destination.named.stream &&
                                           destination.named.stream->IsStandardOutput())
                          ? stderr
                          : stdout);

    MidiReading midi{ToMidiOptions(text.midi), {}};

    // Ended by a signal, rendering leaves no temporary file behind.
    InstallInterruptCleanup();
    bool anyFailed = false;
    try {
        if (destination.named.stream) {
            destination.named.stream->Open();
        }
        for (const std::string& path : text.files) {
            ReadFailure failure;
            if (RenderOne(path, text, format, options, destination, midi, failure)) {
                log.WriteLine(Escape(std::string(LogName(path)).append(kRenderedOk),
                                     EscapePolicy::kTerminalLine));
                ReportMidiWarnings(log, path, midi);
            } else {
                anyFailed = true;
                log.Flush();
                const std::string reason = path + ": " + Describe(failure);
                std::fprintf(stderr, "%s\n", Escape(reason, EscapePolicy::kTerminalLine).c_str());
            }
        }
        if (destination.named.stream) {
            destination.named.stream->Close();
        }
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kStoppedByFault;
    }
    if (const int error = log.Finish(); error != 0) {
        return ReportOutputError("the log", error);
    }
    return anyFailed ? kSomeFailed : kAllDone;
}

}  // namespace

CommandRunner SetUpRender(CLI::App& render) {
    auto text = std::make_shared<RenderOptionsText>();
    AddValueOption(render, "--out", text->out,
                   "Write the one file given to PATH instead; - writes WAV to standard output",
                   "PATH");
    std::string formats;
    for (const AudioFormatRow& row : kAudioFormats) {
        formats += (formats.empty() ? "" : "|") + std::string(row.name);
    }
    AddValueOption(render, "--format", text->format,
                   "Audio format (default wav, or --out's extension)", formats)
        ->check(AudioFormatChoice());
    AddValueOption(render, "--wave", text->wave, "Tone of the notes (default square)",
                   "square|sine")
        ->check(CLI::IsMember({"square", "sine"}));
    AddValueOption(render, "--rate", text->rate,
                   "Samples per second, 8000 to 96000 (default 44100)", "N")
        ->check(WholeNumber())
        ->check(CLI::Range(kLowestSampleRate, kHighestSampleRate));
    AddMidiOptions(render, text->midi);
    render
        .add_option("files", text->files,
                    "RTTL sources, RE files (.re) and MIDI files to render, in order")
        ->type_name("FILE");
    return [text](std::vector<std::string> afterSeparator) {
        text->files.insert(text->files.end(), std::make_move_iterator(afterSeparator.begin()),
                           std::make_move_iterator(afterSeparator.end()));
        return RunRender(*text);
    };
}

}  // namespace tunewright::cli
