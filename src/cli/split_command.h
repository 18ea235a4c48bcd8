// tunewright-cli split: a collection of tunes, one a line, into one source file per tune.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace tunewright::cli {

struct SplitOptions {
    std::string collection;
    std::string into;  // empty: the collection's own folder
    bool nulSeparated = false;
    bool quiet = false;
};

// Runs the command once parsed; answers the exit code.
int RunSplit(const SplitOptions& options);

}  // namespace tunewright::cli
