#include "batch/batch.h"

#include <charconv>
#include <chrono>
#include <deque>
#include <optional>
#include <system_error>

#include "batch/convert_file.h"
#include "batch/convert_group.h"
#include "batch/tune_file.h"
#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"
#include "re/stamp_re_id.h"

namespace tunewright {

namespace {

std::int32_t Next(std::int32_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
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

void RunConvertBatch(PathList& batch, std::string_view firstIdText, BatchLog& log,
                     std::int32_t& currentId, std::string_view outputFolder,
                     const MidiOptions& midi) {
    log.Clear();
    currentId = ParseFirstId(firstIdText);
    // The identifier of the next file converted; `currentId` follows it as the files go into
    // place.
    std::int32_t nextId = currentId;
    FileOutcome outcome;
    MidiReading reading{midi, {}};
    // Each folder of the batch is opened once, and every file is reached through it.
    FolderCache folders;
    if (!outputFolder.empty()) {
        folders.MakeFolderAt(outputFolder);
    }
    ConvertGroup group(log, currentId);
    // Files that a failed placing sent back, converted again before the batch goes on.
    std::deque<std::string> again;
    // Runs `place`; a file that could not be put in place stops the batch, or with GoOnAfter
    // is passed over and the files after it are converted again with the identifiers left.
    const auto placing = [&](const auto& place) {
        try {
            place();
        } catch (const PlacingError& error) {
            if (!log.GoOnAfter(error.Source(), error)) {
                throw;
            }
            again.insert(again.begin(), error.NotPlaced().begin(), error.NotPlaced().end());
            nextId = currentId;
        }
    };
    const auto next = [&](std::string& path) {
        if (again.empty()) {
            return batch.Next(path);
        }
        path = std::move(again.front());
        again.pop_front();
        return true;
    };
    while (!log.StopRequested()) {
        // A group flushed meanwhile goes into place, and is reported, before the next file.
        placing([&] { group.Poll(); });
        if (again.empty() && batch.MayWait()) {
            // What is done is in place and shown before the list is waited for.
            placing([&] { group.Finish(); });
        } else if (group.Due()) {
            // Flushed while the next files are converted.
            placing([&] { group.Hand(); });
        }
        if (!next(outcome.source)) {
            // The end: what waits goes into place; files that it sends back come round again.
            placing([&] { group.Finish(); });
            if (again.empty()) {
                return;
            }
            continue;
        }
        std::optional<PreparedFile> file;
        try {
            file = PrepareRttlFile(folders, outcome.source, nextId, outcome.failure, outputFolder,
                                   &reading);
        } catch (const Error& error) {
            // The files before it go into place, and are reported, first.
            placing([&] { group.Finish(); });
            if (log.GoOnAfter(outcome.source, error)) {
                continue;
            }
            throw;
        }
        outcome.id = nextId;
        if (file) {
            outcome.kind = OutcomeKind::kConverted;
            outcome.output = OutputPathFor(outcome.source, outputFolder);
            // No reason left from an earlier file of the batch.
            if (!outcome.failure.reason.empty()) {
                outcome.failure = ReadFailure();
            }
            outcome.warnings.swap(reading.warnings);
            nextId = Next(nextId);
        } else {
            outcome.kind = OutcomeKind::kConversionFailed;
            outcome.output.clear();
            outcome.warnings.clear();
        }
        placing([&] { group.Add(std::move(file), outcome); });
    }
    // Stopped between two files: the files before go into place as usual.
    placing([&] { group.Finish(); });
}

void RunStampBatch(PathList& batch, std::string_view firstIdText, BatchLog& log,
                   std::int32_t& currentId) {
    log.Clear();
    currentId = ParseFirstId(firstIdText);
    FileOutcome outcome;
    outcome.kind = OutcomeKind::kStamped;
    // Stamped in place, each file is done at once; the log hears of a group of them at a time.
    std::size_t groupFiles = 0;
    auto groupBegan = std::chrono::steady_clock::now();
    while (!log.StopRequested()) {
        if (groupFiles == ConvertGroup::kMaxFiles ||
            (groupFiles > 0 && (batch.MayWait() || std::chrono::steady_clock::now() - groupBegan >=
                                                       ConvertGroup::kMaxAge))) {
            log.GroupDone();
            groupFiles = 0;
        }
        if (!batch.Next(outcome.source)) {
            break;
        }
        if (groupFiles++ == 0) {
            groupBegan = std::chrono::steady_clock::now();
        }
        try {
            // Stamped and reported in one step as an interrupt sees it: a batch ended by a
            // signal shows exactly the files that it stamped.
            const InterruptCleanupHold hold;
            outcome.previousId = StampReId(outcome.source, currentId);
            outcome.output = outcome.source;
            outcome.id = currentId;
            log.Add(outcome);
        } catch (const Error& error) {
            log.GroupDone();
            if (log.GoOnAfter(outcome.source, error)) {
                continue;
            }
            throw;
        }
        currentId = Next(currentId);
    }
    log.GroupDone();
}

}  // namespace tunewright
