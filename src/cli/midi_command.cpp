// tunewright-cli midi: tunes as Standard MIDI Files beside their sources, for a sequencer to
// edit, or on standard output.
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

struct MidiCommandOptions {
    std::vector<std::string> files;
    std::string out;
    MidiReading midi;
};

void WriteLine(std::FILE* stream, std::string_view line) {
    const std::string shown = Escaped(line);
    std::fwrite(shown.data(), 1, shown.size(), stream);
    std::fputc('\n', stream);
}

// Writes one file; answers false when it does not fit its kind.
bool ExportOne(const std::string& path, MidiCommandOptions& options, ReadFailure& failure) {
    if (options.out != kStandardOutput) {
        return ExportMidiFile(path, options.out.empty() ? MidiPathFor(path) : options.out, failure,
                              &options.midi);
    }
    auto tune = std::make_unique<Tune>();
    if (!ReadTuneFile(path, *tune, failure, &options.midi, ReEntries::kForWriting)) {
        return false;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::vector<std::uint8_t> bytes = WriteMidi(*tune);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        throw IoError("cannot write", "standard output", std::strerror(errno));
    }
    return true;
}

int RunMidi(MidiCommandOptions& options) {
    if (options.files.empty()) {
        throw UsageError("midi needs a file");
    }
    if (!options.out.empty() && options.files.size() != 1) {
        throw UsageError("--out takes exactly one file to write as MIDI");
    }
    // Standard output carries the MIDI file itself then: the log goes to standard error.
    std::FILE* log = options.out == kStandardOutput ? stderr : stdout;

    // Ended by a signal, writing leaves no temporary file behind.
    InstallInterruptCleanup();
    bool anyFailed = false;
    try {
        for (const std::string& path : options.files) {
            ReadFailure failure;
            options.midi.warnings.clear();
            if (ExportOne(path, options, failure)) {
                WriteLine(log, std::string(LogName(path)).append(kExportedOk));
                if (!options.midi.warnings.empty()) {
                    std::fflush(log);
                }
                for (const std::string& warning : options.midi.warnings) {
                    WriteLine(stderr, path + ": " + warning);
                }
            } else {
                anyFailed = true;
                std::fflush(log);
                WriteLine(stderr, path + ": " + Describe(failure));
            }
        }
    } catch (const ForeignFileError& error) {
        ReportError(std::string(error.what()) + "; name another file with --out");
        return kStoppedByFault;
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

CommandRunner SetUpMidi(CLI::App& command) {
    auto options = std::make_shared<MidiCommandOptions>();
    command
        .add_option("--out", options->out,
                    "Write the one file given to PATH instead; - writes it to standard output")
        ->type_name("PATH");
    AddMidiOptions(command, options->midi.options);
    command
        .add_option("files", options->files,
                    "RE files (.re), RTTL sources and MIDI files to write as MIDI, in order")
        ->type_name("FILE");
    return [options](std::vector<std::string> afterSeparator) {
        options->files.insert(options->files.end(), std::make_move_iterator(afterSeparator.begin()),
                              std::make_move_iterator(afterSeparator.end()));
        return RunMidi(*options);
    };
}

}  // namespace tunewright::cli
