// tunewright-cli: the window's two commands for shells and scripts. Standard output carries
// exactly the window's log lines; reasons and errors go to standard error.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "common/errors.h"
#ifdef _WIN32
#include "cli/windows_console.h"
#endif

namespace {

enum ExitCode : int {
    kAllDone = 0,
    kSomeFailed = 1,
    kUsageError = 2,
    kStoppedByFault = 3,
};

class TerminalLog final : public tunewright::BatchLog {
public:
    void Clear() override {}

    void AddLine(std::string_view line) override {
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
            std::fputc('\n', stdout) == EOF) {
            NoteOutputError();
        }
    }

    void ConversionFailed(std::string_view fileName,
                          const tunewright::ReadFailure& failure) override {
        anyFailed_ = true;
        // Keep the two streams in order on a terminal that shows both.
        if (std::fflush(stdout) != 0) {
            NoteOutputError();
        }
        const std::string reason = tunewright::Describe(failure);
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(fileName.size()), fileName.data(),
                     reason.c_str());
    }

    [[nodiscard]] bool AnyFailed() const noexcept { return anyFailed_; }

    // Writes out what is still buffered; answers the first error that standard output gave, or
    // 0. A full disk or a closed pipe must not pass for a complete log.
    int FinishOutput() {
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            NoteOutputError();
        }
        return outputError_;
    }

private:
    void NoteOutputError() {
        if (outputError_ == 0) {
            outputError_ = errno != 0 ? errno : EIO;
        }
    }

    bool anyFailed_ = false;
    int outputError_ = 0;
};

void ReportError(const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "tunewright-cli: %s\n", message);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    tunewright::cli::Utf8Arguments utf8Arguments;
    argc = utf8Arguments.Count();
    argv = utf8Arguments.Values();
    const tunewright::cli::Utf8Console console;
#endif
    CLI::App app{"Converts RTTL ringtones into RE files and renumbers RE files.",
                 "tunewright-cli"};
    app.set_version_flag("--version", "tunewright-cli " TUNEWRIGHT_VERSION_TEXT);
    app.require_subcommand(1);
    // Paths such as /tmp/song.txt are files on Windows too, not options.
    app.allow_windows_style_options(false);

    std::string firstId = "100";
    std::vector<std::string> files;

    CLI::App* convert = app.add_subcommand(
        "convert", "Convert RTTL files into RE files beside them (song.txt gives song.re).");
    CLI::App* stamp =
        app.add_subcommand("stamp", "Write fresh identifiers into existing RE files, in order.");
    for (CLI::App* command : {convert, stamp}) {
        command->add_option("--first-id", firstId, "Identifier of the first file (default 100)")
            ->type_name("N");
        command->add_option("files", files, "Files to process, in order")->required();
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& success) {
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kUsageError;
    }

    TerminalLog log;
    std::int32_t currentId = 0;
    try {
        if (convert->parsed()) {
            tunewright::RunConvertBatch(files, firstId, log, currentId);
        } else {
            tunewright::RunStampBatch(files, firstId, log, currentId);
        }
    } catch (const tunewright::InvalidIntegerError& error) {
        ReportError(error.what());
        return kUsageError;
    } catch (const std::exception& error) {
        ReportError(error.what());
        return kStoppedByFault;
    }
    if (const int error = log.FinishOutput(); error != 0) {
        const std::string message =
            std::string("cannot write standard output: ") + std::strerror(error);
        ReportError(message.c_str());
        return kStoppedByFault;
    }
    return log.AnyFailed() ? kSomeFailed : kAllDone;
}
