// tunewright-cli: the window's two commands for shells and scripts. Standard output carries
// exactly the window's log lines; reasons and errors go to standard error.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "cli/exit_codes.h"
#include "cli/split_command.h"
#include "common/errors.h"
#include "common/file.h"
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
#include "cli/render_command.h"
#endif
#ifdef _WIN32
#include "cli/windows_console.h"
#include "common/win32_text.h"
#endif

namespace {

using namespace tunewright::cli;  // the exit codes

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

// The paths of a list file or of standard input, one a line, read as the batch goes: a batch of
// any length costs one line's buffer. Blank lines are skipped and a CR before the line end is
// dropped, so lists written on Windows read the same.
class LinePathList final : public tunewright::PathList {
public:
    LinePathList(std::FILE* stream, std::string name) : stream_(stream), name_(std::move(name)) {}

    bool Next(std::string& path) override {
        while (ReadLine(path)) {
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
                path.pop_back();
            }
            if (!path.empty()) {
                return true;
            }
        }
        return false;
    }

private:
    // Reads one line, its end included, into `line`; answers false at the end of the stream.
    bool ReadLine(std::string& line) {
        line.clear();
        char chunk[4096];
        while (std::fgets(chunk, sizeof chunk, stream_) != nullptr) {
            line.append(chunk);
            if (line.back() == '\n') {
                return true;
            }
        }
        if (std::ferror(stream_) != 0) {
            throw tunewright::IoError("cannot read", name_, std::strerror(errno));
        }
        return !line.empty();
    }

    std::FILE* stream_;
    std::string name_;
};

// The paths given as arguments, then those of the list.
class ChainedPathList final : public tunewright::PathList {
public:
    ChainedPathList(tunewright::PathList& first, tunewright::PathList* second) noexcept
        : first_(first), second_(second) {}

    bool Next(std::string& path) override {
        if (!firstDone_) {
            if (first_.Next(path)) {
                return true;
            }
            firstDone_ = true;
        }
        return second_ != nullptr && second_->Next(path);
    }

private:
    tunewright::PathList& first_;
    tunewright::PathList* second_;
    bool firstDone_ = false;
};

// Closes a list file, never standard input.
struct ListFileCloser {
    void operator()(std::FILE* stream) const noexcept {
        if (stream != stdin) {
            std::fclose(stream);
        }
    }
};

// Opens a list of paths for reading; the name is UTF-8 on every system.
std::FILE* OpenListFile(const std::string& path) {
#ifdef _WIN32
    std::wstring widePath;
    if (!tunewright::WideFromUtf8(path, widePath)) {
        errno = EINVAL;
        return nullptr;
    }
    return ::_wfopen(widePath.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "re");  // "e": not inherited by other programs
#endif
}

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
    CLI::App app{"Converts RTTL ringtones into RE files and renumbers RE files.", "tunewright-cli"};
    app.set_version_flag("--version", "tunewright-cli " TUNEWRIGHT_VERSION_TEXT);
    app.require_subcommand(1);
    // Paths such as /tmp/song.txt are files on Windows too, not options.
    app.allow_windows_style_options(false);

    std::string firstId = "100";
    std::vector<std::string> files;
    std::string filesFrom;

    CLI::App* convert = app.add_subcommand(
        "convert", "Convert RTTL files into RE files beside them (song.txt gives song.re).");
    CLI::App* stamp =
        app.add_subcommand("stamp", "Write fresh identifiers into existing RE files, in order.");
    for (CLI::App* command : {convert, stamp}) {
        command->add_option("--first-id", firstId, "Identifier of the first file (default 100)")
            ->type_name("N");
        command
            ->add_option("--files-from", filesFrom,
                         "Also process the files listed in LIST, one path a line, after those "
                         "given as arguments; - reads the list from standard input")
            ->type_name("LIST");
        command->add_option("files", files, "Files to process, in order");
    }
    SplitOptions splitOptions;
    CLI::App* split = AddSplitCommand(app, splitOptions);
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
    tunewright::cli::RenderCommand render(app);
    const auto renderParsed = [&render] { return render.Parsed(); };
#else
    const auto renderParsed = [] { return false; };
#endif

    try {
        app.parse(argc, argv);
        if (!split->parsed() && !renderParsed() && files.empty() && filesFrom.empty()) {
            throw CLI::RequiredError("--files-from or files");
        }
    } catch (const CLI::Success& success) {
        return app.exit(success);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kUsageError;
    }
    if (split->parsed()) {
        return RunSplit(splitOptions);
    }
#ifdef TUNEWRIGHT_HAVE_AUDIO_FILES
    if (render.Parsed()) {
        // Ended by a signal, rendering leaves no temporary file behind.
        tunewright::InstallInterruptCleanup();
        return render.Run();
    }
#endif

    std::unique_ptr<std::FILE, ListFileCloser> listStream;
    if (filesFrom == "-") {
        listStream.reset(stdin);
    } else if (!filesFrom.empty()) {
        listStream.reset(OpenListFile(filesFrom));
        if (!listStream) {
            const std::string message = "cannot open " + filesFrom + ": " + std::strerror(errno);
            ReportError(message.c_str());
            return kUsageError;
        }
    }

    // Ended by a signal, the batch leaves no temporary file behind.
    tunewright::InstallInterruptCleanup();
    TerminalLog log;
    std::int32_t currentId = 0;
    try {
        tunewright::PathSpan arguments(files);
        std::optional<LinePathList> listed;
        if (listStream) {
            listed.emplace(listStream.get(), filesFrom == "-" ? "standard input" : filesFrom);
        }
        ChainedPathList batch(arguments, listed ? &*listed : nullptr);
        if (convert->parsed()) {
            tunewright::RunConvertBatch(batch, firstId, log, currentId);
        } else {
            tunewright::RunStampBatch(batch, firstId, log, currentId);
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
