#include "batch/batch.h"

#include <chrono>
#include <deque>
#include <optional>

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

// One convert batch under way: its files are converted in order and handed to a group that puts
// them in place; `currentId` follows the files in place.
class ConvertBatch {
public:
    ConvertBatch(PathList& batch, BatchLog& log, std::int32_t& currentId, FolderCache& folders,
                 std::string_view outputFolder, const MidiOptions& midi)
        : batch_(batch),
          log_(log),
          firstId_(currentId),
          currentId_(currentId),
          nextId_(currentId),
          folders_(folders),
          outputFolder_(outputFolder),
          reading_{midi, {}},
          group_(log) {}

    ConvertBatch(const ConvertBatch&) = delete;
    ConvertBatch& operator=(const ConvertBatch&) = delete;

    void Run() {
        while (!log_.StopRequested()) {
            PlaceWhatIsDue();
            if (!NextPath()) {
                // The end: what waits goes into place; files that it sends back come round again.
                Placing([this] { group_.Finish(); });
                if (again_.empty()) {
                    return;
                }
                continue;
            }
            ConvertOne();
        }
        // Stopped between two files: the files before go into place as usual.
        Placing([this] { group_.Finish(); });
    }

private:
    // Runs `place`, a step of the group, and moves `currentId_` past the files it put in place.
    // A file that could not be put in place stops the batch, or with GoOnAfter is passed over
    // and the files after it are converted again with the identifiers left.
    template <typename Place>
    void Placing(const Place& place) {
        try {
            place();
        } catch (const PlacingError& error) {
            FollowPlaced();
            if (!log_.GoOnAfter(error.Source(), error)) {
                throw;
            }
            again_.insert(again_.begin(), error.NotPlaced().begin(), error.NotPlaced().end());
            nextId_ = currentId_;
            return;
        } catch (...) {
            FollowPlaced();
            throw;
        }
        FollowPlaced();
    }

    void FollowPlaced() noexcept {
        currentId_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(firstId_) +
                                               group_.ConvertedPlaced());
    }

    // Before the next file: a group flushed meanwhile goes into place, and is reported, and a
    // group that is full or old enough is ended.
    void PlaceWhatIsDue() {
        Placing([this] { group_.Poll(); });
        if (again_.empty() && batch_.MayWait()) {
            // What is done is in place and shown before the list is waited for.
            Placing([this] { group_.Finish(); });
        } else if (group_.Due()) {
            // Flushed while the next files are converted.
            Placing([this] { group_.Hand(); });
        }
    }

    // Puts the next source into the outcome: first the files that a failed placing sent back.
    bool NextPath() {
        if (again_.empty()) {
            return batch_.Next(outcome_.source);
        }
        outcome_.source = std::move(again_.front());
        again_.pop_front();
        return true;
    }

    // Converts the outcome's source with the next identifier and hands it to the group.
    void ConvertOne() {
        std::optional<PreparedFile> file;
        try {
            file = PrepareRttlFile(folders_, outcome_.source, nextId_, outcome_.failure,
                                   outputFolder_, &reading_);
        } catch (const Error& error) {
            // The files before it go into place, and are reported, first.
            Placing([this] { group_.Finish(); });
            if (log_.GoOnAfter(outcome_.source, error)) {
                return;
            }
            throw;
        }
        outcome_.id = nextId_;
        if (file) {
            outcome_.kind = OutcomeKind::kConverted;
            outcome_.output = OutputPathFor(outcome_.source, outputFolder_);
            // No reason left from an earlier file of the batch.
            if (!outcome_.failure.reason.empty()) {
                outcome_.failure = ReadFailure();
            }
            outcome_.warnings.swap(reading_.warnings);
            nextId_ = Next(nextId_);
        } else {
            outcome_.kind = OutcomeKind::kConversionFailed;
            outcome_.output.clear();
            outcome_.warnings.clear();
        }
        Placing([&] { group_.Add(std::move(file), outcome_); });
    }

    PathList& batch_;
    BatchLog& log_;
    const std::int32_t firstId_;
    std::int32_t& currentId_;
    // The identifier of the next file converted; `currentId_` follows it as the files go into
    // place.
    std::int32_t nextId_;
    FolderCache& folders_;
    std::string_view outputFolder_;
    FileOutcome outcome_;
    MidiReading reading_;
    ConvertGroup group_;
    // Files that a failed placing sent back, converted again before the batch goes on.
    std::deque<std::string> again_;
};

}  // namespace

bool PathSpan::Next(std::string& path) {
    if (next_ == paths_.size()) {
        return false;
    }
    path = paths_[next_++];
    return true;
}

void RunConvertBatch(PathList& batch, std::string_view firstIdText, BatchLog& log,
                     std::int32_t& currentId, std::string_view outputFolder,
                     const MidiOptions& midi) {
    log.Clear();
    currentId = ParseFirstId(firstIdText);
    // Each folder of the batch is opened once, and every file is reached through it. Made
    // before the batch's group, which sizes itself from the files still free to open.
    FolderCache folders;
    if (!outputFolder.empty()) {
        folders.MakeFolderAt(outputFolder);
    }
    ConvertBatch(batch, log, currentId, folders, outputFolder, midi).Run();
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
