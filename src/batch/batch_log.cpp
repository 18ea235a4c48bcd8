/*
 * Builds a file's log line from its outcome: the name taken from the source path, then a fixed
 * text chosen by kind.
 */
#include "batch/batch_log.h"

#include "common/paths.h"

namespace tunewright {

namespace {

std::string_view OutcomeText(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::kConverted:
            return kConvertedOk;
        case OutcomeKind::kConversionFailed:
            return kConvertionFailed;
        case OutcomeKind::kStamped:
            return kStampedOk;
    }
    // Only a value outside the enumerators gets here; its line is the file name alone.
    return {};
}

}  // namespace

void FormatLogLine(const FileOutcome& outcome, std::string& line) {
    line.assign(LogName(outcome.source));
    line.append(OutcomeText(outcome.kind));
}

std::string LogLine(const FileOutcome& outcome) {
    std::string line;
    FormatLogLine(outcome, line);
    return line;
}

}  // namespace tunewright
