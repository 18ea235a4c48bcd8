// tunewright-cli run with its standard error, or both of its output streams, on a pseudo-terminal
// (tests/cli/on_terminal.py), for what the program shows a person and not a pipe.
#pragma once

#include <string>
#include <vector>

#include "cli/run_cli.h"

namespace tunewright::testing {

struct TerminalRun {
    ChildResult result;    // standard output (unless on the terminal) and the exit code
    std::string terminal;  // every byte the terminal received
};

// Runs tunewright-cli with `arguments` in `folder`; `helperOptions` go to on_terminal.py.
inline TerminalRun RunCliOnTerminal(const TempDir& folder,
                                    const std::vector<std::string>& helperOptions,
                                    const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"/usr/bin/env", "python3", TUNEWRIGHT_ON_TERMINAL,
                                        "--terminal-log", folder / "terminal.log"};
    command.insert(command.end(), helperOptions.begin(), helperOptions.end());
    command.push_back("--");
    command.push_back(TUNEWRIGHT_CLI);
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildOptions options;
    options.workingDirectory = folder.Path().string();
    options.timeout = std::chrono::seconds(120);
    TerminalRun run;
    run.result = RunChild(command, options);
    const Bytes terminal = ReadFile(folder / "terminal.log");
    run.terminal.assign(terminal.begin(), terminal.end());
    return run;
}

}  // namespace tunewright::testing
