// The exit codes of every tunewright-cli command.
#pragma once

namespace tunewright::cli {

enum ExitCode : int {
    kAllDone = 0,
    kSomeFailed = 1,
    kUsageError = 2,
    kStoppedByFault = 3,
};

}  // namespace tunewright::cli
