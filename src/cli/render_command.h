// `tunewright-cli render`: tunes as audio files, or as WAV on standard output.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "sound/audio_export.h"

namespace tunewright::cli {

class RenderCommand {
public:
    // Adds the command and its options to `app`.
    explicit RenderCommand(CLI::App& app);

    [[nodiscard]] bool Parsed() const { return command_->parsed(); }

    // Renders every file given, in order; answers the exit status, as convert's: 0 all rendered,
    // 1 some did not fit their kind, 2 a usage error, 3 stopped by a fault.
    int Run();

private:
    CLI::App* command_;
    std::vector<std::string> files_;
    std::string out_;
    std::string format_;
    std::string wave_ = "square";
    int rate_ = kDefaultSampleRate;
};

}  // namespace tunewright::cli
