// tunewright-cli render: the short name of `export --to wav|flac|ogg`. Tunes as audio files
// beside their sources, or as WAV on standard output for a player to read from a pipe.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/each_file_out.h"
#include "cli/help_format.h"
#include "cli/midi_options.h"
#include "cli/progress.h"
#include "common/errors.h"
#include "formats/formats.h"
#include "sound/audio_export.h"

namespace tunewright::cli {

namespace {

constexpr std::string_view kRenderedOk = " -> Rendered OK";

struct RenderOptionsText {
    std::vector<std::string> files;
    std::string out;
    std::string format;
    std::string wave = "square";
    std::string rate = std::to_string(kDefaultSampleRate);
    MidiOptionsText midi;
    bool quiet = false;
};

// A format's name as the table writes it, in any case ("FLAC" is "flac"); any other word is
// refused with the names there are: "must be wav, flac or ogg, not 'mp3'".
CLI::Validator AudioFormatChoice() {
    std::vector<std::string> names;
    for (const AudioFormatRow& row : kAudioFormats) {
        names.emplace_back(row.name);
    }
    return CLI::Validator(
        [names](std::string& text) {
            return AudioFormatNamed(text) ? std::string()
                                          : "must be " + WordChoice(names) + ", not '" + text + "'";
        },
        WordChoice(names));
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
    if (format && !text.out.empty()) {
        CheckOutExtension("--format " + text.format, *FormatNamed(AudioFormatName(*format)),
                          outFile);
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
    if (text.files.empty()) {
        throw UsageError("render needs a file");
    }
    if (!text.out.empty() && text.files.size() != 1) {
        throw UsageError("--out takes exactly one file to render");
    }
    ExportRun run;
    run.files = text.files;
    run.out = text.out;
    run.choose = [&text](bool toStream, const std::string& outFile) -> const FormatRow& {
        return *FormatNamed(AudioFormatName(ChooseFormat(text, toStream, outFile)));
    };
    run.render = {text.wave == "sine" ? Wave::kSine : Wave::kSquare, std::stoi(text.rate)};
    run.midi = ToMidiOptions(text.midi);
    run.done = kRenderedOk;
    run.countedAs = "rendered";
    run.showCounts = !text.quiet;
    return RunExport(run);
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
        ->check(OneOf({"square", "sine"}));
    AddValueOption(render, "--rate", text->rate,
                   "Samples per second, 8000 to 96000 (default 44100)", "N")
        ->check(WholeNumber())
        ->check(NumberBetween(kLowestSampleRate, kHighestSampleRate));
    render.add_flag("-q,--quiet", text->quiet, kQuietHelp);
    AddMidiOptions(render, text->midi);
    HelpFormatter::ShowAsRequired(
        render
            .add_option(
                "files", text->files,
                "Tune files of any format (RTTL sources, RE files, MIDI files, ...) to render, "
                "in order")
            ->type_name("FILE"));
    return [text](std::vector<std::string> afterSeparator) {
        text->files.insert(text->files.end(), std::make_move_iterator(afterSeparator.begin()),
                           std::make_move_iterator(afterSeparator.end()));
        return RunRender(*text);
    };
}

}  // namespace tunewright::cli
