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
    int rate = kDefaultSampleRate;
    MidiReading midi;
};

void WriteLine(std::FILE* stream, std::string_view line) {
    const std::string shown = Escaped(line);
    std::fwrite(shown.data(), 1, shown.size(), stream);
    std::fputc('\n', stream);
}

// WAV on standard output, written as it is rendered: a full disk or a closed pipe stops it.
void WriteToStandardOutput(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        throw IoError("cannot write", "standard output", std::strerror(errno));
    }
}

// Renders one file; answers false when it does not fit its kind.
bool RenderOne(const std::string& path, RenderOptionsText& text, AudioFormat format,
               const RenderOptions& options, ReadFailure& failure) {
    if (text.out != kStandardOutput) {
        const std::string audioPath = text.out.empty() ? AudioPathFor(path, format) : text.out;
        return RenderTuneFile(path, audioPath, format, options, failure, &text.midi);
    }
    Tune tune;
    if (!ReadTuneFile(path, tune, failure, &text.midi)) {
        return false;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    ToneRenderer renderer(tune.notes.Entries(), options);
    StreamWav(renderer, WriteToStandardOutput, "standard output");
    if (std::fflush(stdout) != 0) {
        throw IoError("cannot write", "standard output", std::strerror(errno));
    }
    return true;
}

int RunRender(RenderOptionsText& text) {
    const bool toStandardOutput = text.out == kStandardOutput;
    if (text.files.empty()) {
        throw UsageError("render needs a file");
    }
    if (!text.out.empty() && text.files.size() != 1) {
        throw UsageError("--out takes exactly one file to render");
    }
    std::optional<AudioFormat> format = AudioFormatNamed(text.format);
    if (!format && !text.out.empty() && !toStandardOutput) {
        format = AudioFormatOfPath(text.out);
    }
    format = format.value_or(AudioFormat::kWav);
    if (toStandardOutput && *format != AudioFormat::kWav) {
        throw UsageError("--out - writes WAV only");
    }
    const RenderOptions options{text.wave == "sine" ? Wave::kSine : Wave::kSquare, text.rate};
    // Standard output carries the sound itself then: the log goes to standard error.
    std::FILE* log = toStandardOutput ? stderr : stdout;

    // Ended by a signal, rendering leaves no temporary file behind.
    InstallInterruptCleanup();
    bool anyFailed = false;
    try {
        for (const std::string& path : text.files) {
            ReadFailure failure;
            text.midi.warnings.clear();
            if (RenderOne(path, text, *format, options, failure)) {
                WriteLine(log, std::string(LogName(path)).append(kRenderedOk));
                if (!text.midi.warnings.empty()) {
                    std::fflush(log);
                }
                for (const std::string& warning : text.midi.warnings) {
                    WriteLine(stderr, path + ": " + warning);
                }
            } else {
                anyFailed = true;
                std::fflush(log);
                WriteLine(stderr, path + ": " + Describe(failure));
            }
        }
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kStoppedByFault;
    }
    if (std::fflush(log) != 0 || std::ferror(log) != 0) {
        ReportError(std::string("cannot write the log: ") + std::strerror(errno));
        return kStoppedByFault;
    }
    return anyFailed ? kSomeFailed : kAllDone;
}

}  // namespace

CommandRunner SetUpRender(CLI::App& render) {
    auto text = std::make_shared<RenderOptionsText>();
    render
        .add_option("--out", text->out,
                    "Write the one file given to PATH instead; - writes WAV to standard output")
        ->type_name("PATH");
    render.add_option("--format", text->format, "Audio format (default wav, or --out's extension)")
        ->check(CLI::IsMember({"wav", "flac", "ogg"}))
        ->type_name("wav|flac|ogg");
    render.add_option("--wave", text->wave, "Tone of the notes (default square)")
        ->check(CLI::IsMember({"square", "sine"}))
        ->type_name("square|sine");
    render.add_option("--rate", text->rate, "Samples per second, 8000 to 96000 (default 44100)")
        ->check(CLI::Range(kLowestSampleRate, kHighestSampleRate))
        ->type_name("N");
    AddMidiOptions(render, text->midi.options);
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
