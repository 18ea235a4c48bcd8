/*
 * Runs one callback over a list of source files, logs how each went, and supplies the ways a
 * callback can reach standard output. FindOut fills the Outputs before the run; WriteEach then
 * opens the stream kept there, if it has one, calls the callback path by path and closes the
 * stream after the last. A callback that answers false lets the run go on, while an exception,
 * such as the IoError of the standard output functions, ends it.
 */
#include "cli/each_file_out.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "batch/batch.h"
#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/midi_options.h"
#include "common/errors.h"
#include "common/paths.h"
#include "common/text_escaping.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tunewright::cli {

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

int WriteEach(const std::vector<std::string>& files, std::string_view done, Outputs& destination,
              bool toStandardOutput, MidiReading& midi, const WriteOne& writeOne) {
    // Standard output carries the outputs themselves then: the log goes to standard error.
    TrackedOutput log(toStandardOutput || (destination.named.stream &&
                                           destination.named.stream->IsStandardOutput())
                          ? stderr
                          : stdout);

    bool anyFailed = false;
    try {
        if (destination.named.stream) {
            destination.named.stream->Open();
        }
        for (const std::string& path : files) {
            ReadFailure failure;
            if (writeOne(path, failure)) {
                log.WriteLine(
                    Escape(std::string(LogName(path)).append(done), EscapePolicy::kTerminalLine));
                ReportMidiWarnings(log, path, midi);
            } else {
                // With three files of which the second is refused, the third is still written and
                // the answer is kSomeFailed.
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
    // A log that could not be written outranks anyFailed: the answer is then kStoppedByFault, even
    // if some files were refused too.
    if (const int error = log.Finish(); error != 0) {
        return ReportOutputError("the log", error);
    }
    return anyFailed ? kSomeFailed : kAllDone;
}

}  // namespace tunewright::cli
