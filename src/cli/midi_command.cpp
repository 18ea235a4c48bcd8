// tunewright-cli midi: tunes as Standard MIDI Files beside their sources, for a sequencer to
// edit, or to the file, device or standard output that --out names.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "batch/midi_file.h"
#include "batch/tune_file.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/each_file_out.h"
#include "cli/midi_options.h"
#include "common/errors.h"
#include "files/file.h"
#include "midi/midi_writer.h"

namespace tunewright::cli {

namespace {

constexpr std::string_view kExportedOk = " -> Exported OK";

struct MidiCommandText {
    std::vector<std::string> files;
    // Empty puts each output beside its source, "-" means standard output, and anything else is a
    // path that FindOut looks up.
    std::string out;
    MidiOptionsText midi;
};

// Writes one file; answers false when it does not fit its kind.
bool ExportOne(const std::string& path, const MidiCommandText& text, Outputs& destination,
               MidiReading& midi, ReadFailure& failure) {
    if (text.out.empty()) {
        return ExportMidiFile(destination.folders, path, nullptr, MidiPathFor(path), failure,
                              &midi);
    }
    // With no stream set, FindOut has found a regular file or a free name, so its folder and path
    // are the target.
    if (text.out != kStandardOutput && !destination.named.stream) {
        return ExportMidiFile(destination.folders, path, destination.named.folder,
                              destination.named.path, failure, &midi);
    }
    // What remains is a stream, which cannot be replaced afterwards. The source is therefore read
    // and converted in full before the first byte goes out, and a refused source leaves nothing
    // behind in it.
    Tune tune;
    if (!ReadTuneFile(path, tune, failure, &midi, ReEntries::kForWriting)) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = WriteMidi(tune);
    if (destination.named.stream) {
        destination.named.stream->Write(bytes);
        return true;
    }
    TakeStandardOutputForBytes();
    WriteToStandardOutput(bytes);
    // Flushed here so that a failed write is raised before WriteEach logs the file as exported.
    FlushStandardOutput();
    return true;
}

int RunMidi(const MidiCommandText& text) {
    const bool toStandardOutput = text.out == kStandardOutput;
    // Checked here and not by the parser, which never sees the names after "--": "midi -- song.re"
    // gives it no file, yet is a valid call.
    if (text.files.empty()) {
        throw UsageError("midi needs a file");
    }
    if (!text.out.empty() && text.files.size() != 1) {
        throw UsageError("--out takes exactly one file to write as MIDI");
    }
    Outputs destination;
    // FindOut has already reported the reason, so only the exit code is left to give.
    if (!text.out.empty() && !toStandardOutput && !FindOut(text.out, destination)) {
        return kStoppedByFault;
    }
    // One reading serves the whole run: ExportOne hands it to the readers, and WriteEach reports
    // the warnings it holds after each file written.
    MidiReading midi{ToMidiOptions(text.midi), {}};
    return WriteEach(text.files, kExportedOk, destination, toStandardOutput, midi,
                     [&](const std::string& path, ReadFailure& failure) {
                         // The new exception leaves the callback as the old one would, so the
                         // files after this one are not written.
                         try {
                             return ExportOne(path, text, destination, midi, failure);
                         } catch (const ForeignFileError& error) {
                             // The file beside the source is taken: --out names another place.
                             // Named by --out already, another name is all there is to say.
                             throw Error(std::string(error.what()) +
                                         (text.out.empty() ? "; name another file with --out"
                                                           : "; name another file"));
                         }
                     });
}

}  // namespace

CommandRunner SetUpMidi(CLI::App& command) {
    // Parsing fills these fields after this function has returned, so they live on the heap, and
    // the runner's copy of the pointer keeps them alive until it is called.
    auto text = std::make_shared<MidiCommandText>();
    AddValueOption(command, "--out", text->out,
                   "Write the one file given to PATH instead; - writes it to standard output",
                   "PATH");
    AddMidiOptions(command, text->midi);
    command
        .add_option("files", text->files,
                    "RE files (.re), RTTL sources and MIDI files to write as MIDI, in order")
        ->type_name("FILE");
    return [text](std::vector<std::string> afterSeparator) {
        // Names after the separator follow the parsed ones: "midi a.re -- -b.re" writes a.re, then
        // -b.re.
        text->files.insert(text->files.end(), std::make_move_iterator(afterSeparator.begin()),
                           std::make_move_iterator(afterSeparator.end()));
        return RunMidi(*text);
    };
}

}  // namespace tunewright::cli
