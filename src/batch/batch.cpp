#include "batch/batch.h"

#include <charconv>
#include <system_error>

#include "batch/convert_file.h"
#include "batch/tune_file.h"
#include "common/errors.h"
#include "common/paths.h"
#include "re/stamp_re_id.h"

namespace tunewright {

namespace {

std::int32_t Next(std::int32_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
}

std::string_view OutcomeText(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::kConverted:
            return kConvertedOk;
        case OutcomeKind::kConversionFailed:
            return kConvertionFailed;
        case OutcomeKind::kStamped:
            return kStampedOk;
    }
    return {};
}

}  // namespace

bool PathSpan::Next(std::string& path) {
    if (next_ == paths_.size()) {
        return false;
    }
    path = paths_[next_++];
    return true;
}

std::int32_t ParseFirstId(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        throw InvalidIntegerError(text);
    }
    // from_chars takes a minus sign but not a plus; after a plus a digit must follow.
    if (text[start] == '+' && start + 1 < text.size() && text[start + 1] != '-') {
        ++start;
    }
    const char* const end = text.data() + text.size();
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(text.data() + start, end, value);
    if (error != std::errc() || stop != end) {
        throw InvalidIntegerError(text);
    }
    return value;
}

std::string_view LogName(std::string_view path) {
    return path.substr(FileNameStart(path));
}

void FormatLogLine(const FileOutcome& outcome, std::string& line) {
    line.assign(LogName(outcome.source));
    line.append(OutcomeText(outcome.kind));
}

std::string LogLine(const FileOutcome& outcome) {
    std::string line;
    FormatLogLine(outcome, line);
    return line;
}

void RunConvertBatch(PathList& batch, std::string_view firstIdText, BatchLog& log,
                     std::int32_t& currentId, std::string_view outputFolder,
                     const MidiOptions& midi) {
    log.Clear();
    currentId = ParseFirstId(firstIdText);
    FileOutcome outcome;
    MidiReading reading{midi, {}};
    // Each folder of the batch is opened once, and every file is reached through it.
    FolderCache folders;
    while (!log.StopRequested() && batch.Next(outcome.source)) {
        bool converted = false;
        try {
            converted = ConvertRttlFile(folders, outcome.source, currentId, outcome.failure,
                                        outputFolder, &reading);
        } catch (const Error& error) {
            if (log.GoOnAfter(outcome.source, error)) {
                continue;
            }
            throw;
        }
        outcome.id = currentId;
        if (converted) {
            outcome.kind = OutcomeKind::kConverted;
            outcome.output = OutputPathFor(outcome.source, outputFolder);
            // No reason left from an earlier file of the batch.
            if (!outcome.failure.reason.empty()) {
                outcome.failure = ReadFailure();
            }
            outcome.warnings.swap(reading.warnings);
            log.Add(outcome);
            currentId = Next(currentId);
        } else {
            outcome.kind = OutcomeKind::kConversionFailed;
            outcome.output.clear();
            outcome.warnings.clear();
            log.Add(outcome);
        }
    }
}

void RunStampBatch(PathList& batch, std::string_view firstIdText, BatchLog& log,
                   std::int32_t& currentId) {
    log.Clear();
    currentId = ParseFirstId(firstIdText);
    FileOutcome outcome;
    outcome.kind = OutcomeKind::kStamped;
    while (!log.StopRequested() && batch.Next(outcome.source)) {
        try {
            outcome.previousId = StampReId(outcome.source, currentId);
        } catch (const Error& error) {
            if (log.GoOnAfter(outcome.source, error)) {
                continue;
            }
            throw;
        }
        outcome.output = outcome.source;
        outcome.id = currentId;
        log.Add(outcome);
        currentId = Next(currentId);
    }
}

}  // namespace tunewright
