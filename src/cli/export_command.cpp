// tunewright-cli export: tunes of any format written by any writer row of the formats table,
// beside their sources under the row's extension, or to the file, device or standard output
// that --out names. render and midi are its short names.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/each_file_out.h"
#include "cli/exit_codes.h"
#include "cli/help_format.h"
#include "cli/midi_options.h"
#include "cli/progress.h"
#include "common/errors.h"
#include "formats/formats.h"
#include "sound/renderer.h"

namespace tunewright::cli {

namespace {

// The command line's values as text. CLI11 writes into these fields while it parses, so the object
// has to stay where it is until the command runs; SetUpExport holds it through a shared pointer
// for that reason.
struct ExportCommandText {
    std::vector<std::string> files;
    std::string to;
    std::string out;
    std::string wave = "square";
    std::string rate = std::to_string(kDefaultSampleRate);
    // wave and rate start with defaults, so their text cannot tell whether the user gave them; the
    // count of these options can.
    CLI::Option* waveOption = nullptr;
    CLI::Option* rateOption = nullptr;
    MidiOptionsText midi;
    bool quiet = false;
};

// "wav, flac, ogg, mid, rtttl": the names --to takes.
std::string WriterNames() {
    std::string names;
    for (const FormatRow& row : Formats()) {
        if (row.Writes()) {
            names += (names.empty() ? "" : ", ") + std::string(row.name);
        }
    }
    return names;
}

// The writer --to names; a mistake raises UsageError, an audio format in a build without audio
// raises Error.
const FormatRow& WriterNamed(const std::string& to) {
    const FormatRow* row = FormatNamed(to);
    // Asked only once the table has no such row, so a build that has the audio rows never raises
    // this for them.
    if (row == nullptr && IsAudioName(to)) {
        throw Error("this build does not write audio (" + to + ")");
    }
    // Tested before Writes(), so that re gets the message pointing to convert whatever its row
    // says about writing.
    if (row == &ReFormat()) {
        throw UsageError("there is no --to re: convert makes RE files, since it numbers them");
    }
    if (row == nullptr || !row->Writes()) {
        throw UsageError("--to " + to + " is not a format that export writes; use one of " +
                         WriterNames());
    }
    return *row;
}

// Checks the command line, fills an ExportRun and answers RunExport's exit code. A UsageError
// raised here is left to main, which prints it with the --help hint and answers 2.
int RunExportCommand(const ExportCommandText& text) {
    if (text.files.empty()) {
        throw UsageError("export needs a file");
    }
    // An empty list was refused just before, so this means two or more files: one output cannot
    // hold them all.
    if (!text.out.empty() && text.files.size() != 1) {
        throw UsageError("--out takes exactly one file to export");
    }
    // ShowAsRequired only marks --to in the help; CLI11 does not enforce it, so an omitted --to
    // gets as far as here.
    if (text.to.empty()) {
        throw UsageError("export needs --to FORMAT, one of " + WriterNames());
    }
    const FormatRow* row = nullptr;
    try {
        row = &WriterNamed(text.to);
    } catch (const UsageError&) {
        // Passed on so that a mistyped format exits with 2, where the handler after it answers 3.
        throw;
    } catch (const Error& error) {
        ReportError(error.what());
        return kStoppedByFault;
    }
    // What counts is being given, not the value: --to mid --rate 44100 is refused although 44100
    // is the default.
    if (!row->audio) {
        for (const CLI::Option* option : {text.waveOption, text.rateOption}) {
            if (option->count() > 0) {
                throw UsageError(option->get_name() + " goes with an audio --to only (" +
                                 "wav, flac or ogg)");
            }
        }
    }
    ExportRun run;
    run.files = text.files;
    run.out = text.out;
    // Holding text by reference is enough, since run is local and RunExport is done with it before
    // this function returns.
    run.choose = [row, &text](bool toStream, const std::string& outFile) -> const FormatRow& {
        if (toStream && row->writerNeedsSeek) {
            throw UsageError((text.out == kStandardOutput
                                  ? std::string("--out -")
                                  : "--out " + text.out + ", a device or FIFO,") +
                             " cannot take " + std::string(row->description) +
                             ", which is written going back into the file; name a file");
        }
        // Beside the sources the extension comes from the row itself, so only a named file can
        // disagree: --to mid --out song.rtttl is refused.
        if (!toStream && !text.out.empty()) {
            CheckOutExtension("--to " + text.to, *row, outFile);
        }
        return *row;
    };
    // The checks set on --wave and --rate have already run: any wave but sine is square here, and
    // std::stoi counts on a whole number in range.
    run.render = {text.wave == "sine" ? Wave::kSine : Wave::kSquare, std::stoi(text.rate)};
    run.midi = ToMidiOptions(text.midi);
    run.showCounts = !text.quiet;
    return RunExport(run);
}

}  // namespace

// Binds the options to a shared ExportCommandText and answers the runner. CLI11 keeps plain
// references to the fields, so the runner's copy of the pointer is what keeps them alive: the
// caller must hold the runner until parsing is over.
CommandRunner SetUpExport(CLI::App& command) {
    auto text = std::make_shared<ExportCommandText>();
    HelpFormatter::ShowAsRequired(
        AddValueOption(command, "--to", text->to,
                       "The format to write: " + WriterNames() +
                           "; each file goes beside its source under the format's extension",
                       "FORMAT"));
    AddValueOption(command, "--out", text->out,
                   "Write the one file given to PATH instead; - writes it to standard output",
                   "PATH");
    text->waveOption = AddValueOption(command, "--wave", text->wave,
                                      "Tone of the notes of audio (default square)", "square|sine")
                           ->check(OneOf({"square", "sine"}));
    text->rateOption =
        AddValueOption(command, "--rate", text->rate,
                       "Samples per second of audio, 8000 to 96000 (default 44100)", "N")
            ->check(WholeNumber())
            ->check(NumberBetween(kLowestSampleRate, kHighestSampleRate));
    command.add_flag("-q,--quiet", text->quiet, kQuietHelp);
    AddMidiOptions(command, text->midi);
    HelpFormatter::ShowAsRequired(
        command
            .add_option("files", text->files,
                        "Tune files of any format the table reads (RTTL, RE, MIDI, ...), in order")
            ->type_name("FILE"));
    return [text](std::vector<std::string> afterSeparator) {
        // Names after "--" follow those the parser took, so a.re -- -b.re exports a.re and then
        // -b.re. They are moved in, and a second call would add to the same list.
        text->files.insert(text->files.end(), std::make_move_iterator(afterSeparator.begin()),
                           std::make_move_iterator(afterSeparator.end()));
        return RunExportCommand(*text);
    };
}

}  // namespace tunewright::cli
