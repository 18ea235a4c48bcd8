#include "cli/each_file_out.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "batch/batch.h"
#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/midi_options.h"
#include "cli/progress.h"
#include "common/errors.h"
#include "common/paths.h"
#include "common/text_escaping.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tunewright::cli {

namespace {

// Looks up what `out` (not empty, not "-") names. A device or FIFO is written as it is, never
// replaced; anything else but a regular file, or a free name, is refused here, before anything
// is read: answers false with the reason reported.
bool FindOut(const std::string& out, Outputs& destination) {
    try {
        destination.named =
            NamedOutput::Find(destination.folders.FolderOfFile(out, "cannot write"), out);
    } catch (const std::exception& error) {
        ReportError(error.what());
        return false;
    }
    return true;
}

// The log of an export, kept for the interrupt clean-up from the moment its file is in place
// until it is written out.
class ExportLog {
public:
    explicit ExportLog(bool onStandardError) noexcept : kept_(StandardHandle(onStandardError)) {}

    // Under the hold: keeps, and writes nothing.
    void Keep(const std::string& path, std::string_view done) {
        KeepLine(kept_, std::string(LogName(path)).append(done));
    }

    void WriteOut() {
        std::fflush(stdout);
        if (const int error = kept_.WriteOut(kept_.Size()); error != 0 && error_ == 0) {
            error_ = error;
        }
    }

    [[nodiscard]] int Error() const noexcept { return error_; }

private:
    KeptOutput kept_;
    int error_ = 0;
};

void Warn(std::string_view path, const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        const std::string line = std::string(path) + ": " + warning;
        std::fprintf(stderr, "%s\n", Escape(line, EscapePolicy::kTerminalLine).c_str());
    }
}

// Writes one file; answers false when it does not fit its format.
bool ExportOne(const std::string& path, const ExportRun& run, const ExportOptions& options,
               Outputs& destination, ExportLog& log, MidiReading& midi, ExportReport& report,
               ReadFailure& failure) {
    const OnPlaced keepLine = [&] { log.Keep(path, run.done); };
    bool written = false;
    if (run.out.empty()) {
        const std::string beside = ExportPathFor(path, *options.to);
        if (beside == path) {
            // Refused as a file in the way is: a fault of the command line's choice of place.
            throw Error("cannot replace " + beside + ": it is the source being written as " +
                        std::string(options.to->description) + "; name another file with --out");
        }
        return ExportTuneFile(destination.folders, path, nullptr, beside, false, options, failure,
                              &midi, report, keepLine);
    }
    if (run.out != kStandardOutput && !destination.named.stream) {
        return ExportTuneFile(destination.folders, path, destination.named.folder,
                              destination.named.path, true, options, failure, &midi, report,
                              keepLine);
    }
    if (destination.named.stream) {
        OutputStream& stream = *destination.named.stream;
        written = ExportTuneToStream(
            path, options, [&stream](std::span<const std::uint8_t> bytes) { stream.Write(bytes); },
            stream.Path(), failure, &midi, report);
    } else {
        TakeStandardOutputForBytes();
        written = ExportTuneToStream(path, options, WriteToStandardOutput, "standard output",
                                     failure, &midi, report);
        FlushStandardOutput();
    }
    if (written) {
        log.Keep(path, run.done);
    }
    return written;
}

}  // namespace

void CheckOutExtension(std::string_view option, const FormatRow& row, const std::string& outFile) {
    const FormatRow* named = FormatOfExtension(outFile);
    if (named != nullptr && named != &row) {
        throw UsageError(std::string(option) + " does not match --out " + outFile + ": ." +
                         std::string(ExtensionOf(outFile)) + " is the extension of " +
                         std::string(named->description) + ", " + row.Extension() + " of " +
                         std::string(row.description));
    }
}

void TakeStandardOutputForBytes() {
#ifdef _WIN32
    // In text mode the Windows runtime writes a 0x0A byte as 0x0D 0x0A, which would change binary
    // output.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void WriteToStandardOutput(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        if (errno == EPIPE) {
            EndByBrokenPipe();
        }
        throw IoError("cannot write", "standard output", std::strerror(errno));
    }
}

void FlushStandardOutput() {
    // fwrite may only have filled the buffer, so a full disk can show up here first.
    if (std::fflush(stdout) != 0) {
        if (errno == EPIPE) {
            EndByBrokenPipe();
        }
        throw IoError("cannot write", "standard output", std::strerror(errno));
    }
}

int RunExport(const ExportRun& run) {
    const bool toStandardOutput = run.out == kStandardOutput;
    Outputs destination;
    if (!run.out.empty() && !toStandardOutput && !FindOut(run.out, destination)) {
        return kStoppedByFault;
    }
    ExportOptions options;
    options.to = &run.choose(toStandardOutput || destination.named.stream, destination.named.path);
    options.render = run.render;
    MidiReading midi{run.midi, {}};
    // Standard output carries the outputs themselves then: the log goes to standard error.
    ExportLog log(toStandardOutput ||
                  (destination.named.stream && destination.named.stream->IsStandardOutput()));

    bool anyFailed = false;
    BatchCounts counts;
    try {
        if (destination.named.stream) {
            destination.named.stream->Open();
        }
        for (const std::string& path : run.files) {
            ReadFailure failure;
            ExportReport report;
            bool written = false;
            try {
                written = ExportOne(path, run, options, destination, log, midi, report, failure);
            } catch (const ForeignFileError& error) {
                // The file beside the source is taken: --out names another place. Named by
                // --out already, another name is all there is to say. Audio says what the file
                // is not, which is enough.
                if (options.to->audio) {
                    throw;
                }
                throw Error(std::string(error.what()) + (run.out.empty()
                                                             ? "; name another file with --out"
                                                             : "; name another file"));
            }
            log.WriteOut();
            ++(written ? counts.done : counts.failed);
            if (written) {
                Warn(path, midi.warnings);
                Warn(path, report.warnings);
                anyFailed = anyFailed || report.inexact;
            } else {
                anyFailed = true;
                Warn(path, {Describe(failure)});
            }
        }
        if (destination.named.stream) {
            destination.named.stream->Close();
        }
    } catch (const std::exception& error) {
        log.WriteOut();
        ReportError(error.what());
        ShowCounts(run.showCounts, run.countedAs, counts);
        return kStoppedByFault;
    }
    int status = anyFailed ? kSomeFailed : kAllDone;
    if (const int error = log.Error(); error != 0) {
        status = ReportOutputError("the log", error);
    }
    ShowCounts(run.showCounts, run.countedAs, counts);
    return status;
}

}  // namespace tunewright::cli
