#include "batch/convert_group.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace tunewright {

// A group handed on, and the thread that flushes it.
struct ConvertGroup::Flushing {
    std::vector<ConvertGroup::Waiting> files;
    std::thread thread;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
};

namespace {

// Open files that a batch needs besides its groups and the folders it keeps: the source being
// read, the file being written, the output folder, a folder opened again, and a few for the
// system's libraries. Standard input, output and error, and a list of paths, are open when the
// batch starts and are counted then.
constexpr std::size_t kBatchFiles = 16;

// Two groups, one flushing while the next fills, and the replaced files waiting to be closed
// share what the batch leaves: two fifths for each group, a fifth for the replaced files.
std::size_t SharedFiles() noexcept {
    const std::size_t spare = OpenFilesToSpare();
    const std::size_t reserved = kBatchFiles + FolderCache::FoldersKept();
    return spare > reserved ? spare - reserved : 0;
}

}  // namespace

ConvertGroup::ConvertGroup(BatchLog& log) noexcept : ConvertGroup(log, SharedFiles()) {}

ConvertGroup::ConvertGroup(BatchLog& log, std::size_t shared) noexcept
    : log_(log),
      mostOpen_(std::clamp<std::size_t>(shared * 2 / 5, 1, kMaxFiles)),
      replacedFiles_(std::min(shared / 5, ReplacedFiles::kMostWaiting)) {}

ConvertGroup::~ConvertGroup() {
    if (flushing_ && flushing_->thread.joinable()) {
        flushing_->thread.join();
    }
}

void ConvertGroup::Add(std::optional<PreparedFile> file, const FileOutcome& outcome) {
    if (files_++ == 0) {
        began_ = std::chrono::steady_clock::now();
    }
    if (!waiting_.empty() || flushing_ || (file && file->ReplacesExisting())) {
        waiting_.push_back({std::move(file), outcome});
        return;
    }
    // Nothing waits before it, and it takes a free name: into place at once, with no flush.
    if (!file) {
        Report(outcome);
        return;
    }
    try {
        PlaceAndReport(*file, outcome);
    } catch (const IoError& error) {
        throw PlacingError(error, outcome.source, {});
    }
}

bool ConvertGroup::Due() const {
    return files_ >= kMaxFiles || OpenFilesHeld() >= mostOpen_ ||
           (files_ > 0 && std::chrono::steady_clock::now() - began_ >= kMaxAge);
}

void ConvertGroup::Hand() {
    Collect(true);
    files_ = 0;
    if (waiting_.empty()) {
        log_.GroupDone();
        return;
    }
    auto flushing = std::make_unique<Flushing>();
    flushing->files = std::move(waiting_);
    waiting_.clear();
    try {
        flushing->thread = std::thread([raw = flushing.get()] {
            try {
                FlushTogether(FilesOf(raw->files));
            } catch (...) {
                raw->failure = std::current_exception();
            }
            raw->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread to be had: flushed here, as Finish does.
        waiting_ = std::move(flushing->files);
        Finish();
        return;
    }
    flushing_ = std::move(flushing);
}

void ConvertGroup::Poll() {
    Collect(false);
}

void ConvertGroup::Finish() {
    Collect(true);
    files_ = 0;
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    if (!waiting.empty()) {
        // On failure nothing is in place yet: the temporary files go with `waiting`.
        FlushTogether(FilesOf(waiting));
        Place(waiting);
    }
    log_.GroupDone();
}

void ConvertGroup::Collect(bool wait) {
    if (!flushing_ || (!wait && !flushing_->done.load(std::memory_order_acquire))) {
        return;
    }
    flushing_->thread.join();
    const std::unique_ptr<Flushing> flushed = std::move(flushing_);
    if (flushed->failure) {
        // Nothing of the group goes into place, nor anything of what waits behind it.
        waiting_.clear();
        files_ = 0;
        std::rethrow_exception(flushed->failure);
    }
    Place(flushed->files);
    log_.GroupDone();
}

void ConvertGroup::Place(std::vector<Waiting>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].file) {
            Report(files[i].outcome);
            continue;
        }
        try {
            PlaceAndReport(*files[i].file, files[i].outcome);
        } catch (const IoError& error) {
            std::vector<std::string> notPlaced;
            for (std::size_t j = i + 1; j < files.size(); ++j) {
                notPlaced.push_back(files[j].outcome.source);
            }
            // What waits behind them was converted with identifiers that are not used now.
            for (const Waiting& behind : waiting_) {
                notPlaced.push_back(behind.outcome.source);
            }
            waiting_.clear();
            files_ = 0;
            throw PlacingError(error, files[i].outcome.source, std::move(notPlaced));
        }
    }
}

void ConvertGroup::PlaceAndReport(PreparedFile& file, const FileOutcome& outcome) {
    // In one step as an interrupt sees it: a batch ended by a signal shows exactly the files
    // that it put in place.
    const InterruptCleanupHold hold;
    file.Commit(&replacedFiles_);
    Report(outcome);
}

void ConvertGroup::Report(const FileOutcome& outcome) {
    log_.Add(outcome);
    if (outcome.kind == OutcomeKind::kConverted) {
        ++convertedPlaced_;
    }
}

std::size_t ConvertGroup::OpenFilesHeld() const noexcept {
    std::size_t open = 0;
    const Folder* folder = nullptr;
    for (const Waiting& entry : waiting_) {
        if (entry.file) {
            // A batch goes through a folder's files together: a folder is counted where it
            // changes.
            open += &entry.file->In() == folder ? 1 : 2;
            folder = &entry.file->In();
        }
    }
    return open;
}

std::vector<PreparedFile*> ConvertGroup::FilesOf(std::vector<Waiting>& waiting) {
    std::vector<PreparedFile*> files;
    for (ConvertGroup::Waiting& entry : waiting) {
        if (entry.file) {
            files.push_back(&*entry.file);
        }
    }
    return files;
}

}  // namespace tunewright
