#include "cli/render_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "batch/batch.h"
#include "cli/exit_codes.h"
#include "common/errors.h"
#include "sound/tune_file.h"
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tunewright::cli {

namespace {

constexpr std::string_view kRenderedOk = " -> Rendered OK";
constexpr const char* kStandardOutput = "-";

void Report(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

void ReportError(const std::string& message) {
    std::fflush(stdout);
    Report(stderr, "tunewright-cli: " + message);
}

// WAV on standard output, written as it is rendered: a full disk or a closed pipe stops it.
void WriteToStandardOutput(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        throw IoError("cannot write", "standard output", std::strerror(errno));
    }
}

}  // namespace

RenderCommand::RenderCommand(CLI::App& app)
    : command_(app.add_subcommand(
          "render",
          "Render RTTL sources and RE files as audio files beside them (song.txt "
          "gives song.wav); RTTL sources are read in memory, no RE file is written.")) {
    command_
        ->add_option("--out", out_,
                     "Write the one file given to PATH instead; - writes WAV to standard "
                     "output")
        ->type_name("PATH");
    command_->add_option("--format", format_, "Audio format (default wav, or --out's extension)")
        ->check(CLI::IsMember({"wav", "flac", "ogg"}))
        ->type_name("wav|flac|ogg");
    command_->add_option("--wave", wave_, "Tone of the notes (default square)")
        ->check(CLI::IsMember({"square", "sine"}))
        ->type_name("square|sine");
    command_->add_option("--rate", rate_, "Samples per second (default 44100)")
        ->check(CLI::Range(kLowestSampleRate, kHighestSampleRate))
        ->type_name("N");
    command_->add_option("files", files_, "RTTL sources and RE files (.re) to render, in order")
        ->required();
}

int RenderCommand::Run() {
    const bool toStandardOutput = out_ == kStandardOutput;
    if (!out_.empty() && files_.size() != 1) {
        ReportError("--out takes exactly one file to render");
        return kUsageError;
    }
    std::optional<AudioFormat> format = AudioFormatNamed(format_);
    if (!format && !out_.empty() && !toStandardOutput) {
        format = AudioFormatOfPath(out_);
    }
    if (!format) {
        format = AudioFormat::kWav;
    }
    if (toStandardOutput && *format != AudioFormat::kWav) {
        ReportError("--out - writes WAV only");
        return kUsageError;
    }
    const RenderOptions options{wave_ == "sine" ? Wave::kSine : Wave::kSquare, rate_};
    // Standard output carries the sound itself: the log goes to standard error then.
    std::FILE* log = toStandardOutput ? stderr : stdout;

    bool anyFailed = false;
    try {
        for (const std::string& path : files_) {
            const std::string name(LogName(path));
            ReadFailure failure;
            bool rendered = false;
            if (toStandardOutput) {
#ifdef _WIN32
                _setmode(_fileno(stdout), _O_BINARY);
#endif
                Tune tune;
                rendered = ReadTuneFile(path, tune, failure);
                if (rendered) {
                    ToneRenderer renderer(tune.notes.Entries(), options);
                    StreamWav(renderer, WriteToStandardOutput, "standard output");
                    if (std::fflush(stdout) != 0) {
                        throw IoError("cannot write", "standard output", std::strerror(errno));
                    }
                }
            } else {
                const std::string audioPath = out_.empty() ? AudioPathFor(path, *format) : out_;
                rendered = RenderTuneFile(path, audioPath, *format, options, failure);
            }
            if (rendered) {
                Report(log, name + std::string(kRenderedOk));
            } else {
                anyFailed = true;
                std::fflush(log);
                Report(stderr, name + ": " + Describe(failure));
            }
        }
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

}  // namespace tunewright::cli
