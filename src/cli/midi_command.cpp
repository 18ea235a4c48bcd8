// tunewright-cli midi: tunes as Standard MIDI Files beside their sources, for a sequencer to
// edit, or to the file, device or standard output that --out names.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/midi_file.h"
#include "batch/tune_file.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/midi_options.h"
#include "common/errors.h"
#include "common/text_escaping.h"
#include "files/file.h"
#include "midi/midi_writer.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tunewright::cli {

namespace {

constexpr std::string_view kExportedOk = " -> Exported OK";
constexpr std::string_view kStandardOutput = "-";

struct MidiCommandText {
    std::vector<std::string> files;
    std::string out;
    MidiOptionsText midi;
};

// Where the MIDI files go: beside their sources, to the file `--out` names, or to a stream that
// is written straight ahead (standard output for `--out -`, or a device or FIFO `--out` names).
struct Destination {
    FolderCache folders;
    NamedOutput named;  // what --out leads to, when it names a file
};

// Writes one file; answers false when it does not fit its kind.
bool ExportOne(const std::string& path, const MidiCommandText& text, Destination& destination,
               MidiReading& midi, ReadFailure& failure) {
    if (text.out.empty()) {
        return ExportMidiFile(destination.folders, path, nullptr, MidiPathFor(path), failure,
                              &midi);
    }
    if (text.out != kStandardOutput && !destination.named.stream) {
        return ExportMidiFile(destination.folders, path, destination.named.folder,
                              destination.named.path, failure, &midi);
    }
    Tune tune;
    if (!ReadTuneFile(path, tune, failure, &midi, ReEntries::kForWriting)) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = WriteMidi(tune);
    if (destination.named.stream) {
        destination.named.stream->Write(bytes);
        return true;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        throw IoError("cannot write", "standard output", std::strerror(errno));
    }
    return true;
}

int RunMidi(const MidiCommandText& text) {
    const bool toStandardOutput = text.out == kStandardOutput;
    if (text.files.empty()) {
        throw UsageError("midi needs a file");
    }
    if (!text.out.empty() && text.files.size() != 1) {
        throw UsageError("--out takes exactly one file to write as MIDI");
    }
    Destination destination;
    if (!text.out.empty() && !toStandardOutput) {
        // A device or FIFO is written as it is, never replaced; anything else but a regular
        // file, or a free name, is refused here, before anything is read.
        try {
            destination.named = NamedOutput::Find(
                destination.folders.FolderOfFile(text.out, "cannot write"), text.out);
        } catch (const std::exception& error) {
            ReportError(error.what());
            return kStoppedByFault;
        }
    }
    MidiReading midi{ToMidiOptions(text.midi), {}};
    // Standard output carries the MIDI file itself then: the log goes to standard error.
    TrackedOutput log(toStandardOutput || (destination.named.stream &&
                                           destination.named.stream->IsStandardOutput())
                          ? stderr
                          : stdout);

    // Ended by a signal, writing leaves no temporary file behind.
    InstallInterruptCleanup();
    bool anyFailed = false;
    try {
        if (destination.named.stream) {
            destination.named.stream->Open();
        }
        for (const std::string& path : text.files) {
            ReadFailure failure;
            if (ExportOne(path, text, destination, midi, failure)) {
                log.WriteLine(Escape(std::string(LogName(path)).append(kExportedOk),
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
    } catch (const ForeignFileError& error) {
        // The file beside the source is taken: --out names another place. Named by --out
        // already, another name is all there is to say.
        ReportError(std::string(error.what()) +
                    (text.out.empty() ? "; name another file with --out" : "; name another file"));
        return kStoppedByFault;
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

CommandRunner SetUpMidi(CLI::App& command) {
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
        text->files.insert(text->files.end(), std::make_move_iterator(afterSeparator.begin()),
                           std::make_move_iterator(afterSeparator.end()));
        return RunMidi(*text);
    };
}

}  // namespace tunewright::cli
