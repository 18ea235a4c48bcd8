// tunewright-cli midi: the short name of `export --to mid`. Tunes as Standard MIDI Files beside
// their sources, for a sequencer to edit, or to the file, device or standard output that --out
// names.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/each_file_out.h"
#include "cli/help_format.h"
#include "cli/midi_options.h"
#include "cli/progress.h"
#include "formats/formats.h"

namespace tunewright::cli {

namespace {

struct MidiCommandText {
    std::vector<std::string> files;
    std::string out;
    MidiOptionsText midi;
    bool quiet = false;
};

int RunMidi(const MidiCommandText& text) {
    if (text.files.empty()) {
        throw UsageError("midi needs a file");
    }
    // The count includes files given after the separator, as the runner appends those to the list
    // before this check.
    if (!text.out.empty() && text.files.size() != 1) {
        throw UsageError("--out takes exactly one file to write as MIDI");
    }
    ExportRun run;
    run.files = text.files;
    run.out = text.out;
    // Both arguments are ignored: whatever extension --out has and whether or not it is a stream,
    // the target is the MIDI format.
    run.choose = [](bool, const std::string&) -> const FormatRow& { return MidiFormat(); };
    run.midi = ToMidiOptions(text.midi);
    run.showCounts = !text.quiet;
    return RunExport(run);
}

}  // namespace

CommandRunner SetUpMidi(CLI::App& command) {
    // Parsing fills these fields after this function has returned, so the options refer to a heap
    // object that the returned runner keeps alive through its captured copy of the pointer.
    auto text = std::make_shared<MidiCommandText>();
    AddValueOption(command, "--out", text->out,
                   "Write the one file given to PATH instead; - writes it to standard output",
                   "PATH");
    command.add_flag("-q,--quiet", text->quiet, kQuietHelp);
    AddMidiOptions(command, text->midi);
    HelpFormatter::ShowAsRequired(
        command
            .add_option(
                "files", text->files,
                "Tune files of any format (RE files, RTTL sources, MIDI files, ...) to write "
                "as MIDI, in order")
            ->type_name("FILE"));
    // Files after the separator go behind those already parsed, which keeps the order given: `a b
    // -- c` runs as a, b, c. RunMidi tests for an empty list only after this, so a file named
    // solely after the separator is enough.
    return [text](std::vector<std::string> afterSeparator) {
        text->files.insert(text->files.end(), std::make_move_iterator(afterSeparator.begin()),
                           std::make_move_iterator(afterSeparator.end()));
        return RunMidi(*text);
    };
}

}  // namespace tunewright::cli
