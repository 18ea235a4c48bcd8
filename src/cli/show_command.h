// tunewright-cli show: what RE files hold, as a line of text, as JSON, or back as RTTL.
#pragma once

#include <string>
#include <vector>

namespace tunewright::cli {

struct ShowOptions {
    std::vector<std::string> files;
    bool json = false;
    bool rtttl = false;
};

// Runs the command once parsed; answers the exit code.
int RunShow(const ShowOptions& options);

}  // namespace tunewright::cli
