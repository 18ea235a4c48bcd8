// tunewright-cli show: what RE files hold, as a line of text, as JSON, or back as RTTL.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace tunewright::cli {

struct ShowOptions {
    std::vector<std::string> files;
    bool json = false;
    bool rtttl = false;
};

// Adds the command to `app`; parsing fills `options`.
CLI::App* AddShowCommand(CLI::App& app, ShowOptions& options);

// Runs the command once parsed; answers the exit code.
int RunShow(const ShowOptions& options);

}  // namespace tunewright::cli
