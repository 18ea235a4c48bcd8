#include "batch/convert_group.h"

#include <utility>

namespace tunewright {

void ConvertGroup::Add(std::optional<PreparedFile> file, const FileOutcome& outcome) {
    if (files_++ == 0) {
        began_ = std::chrono::steady_clock::now();
    }
    if (!waiting_.empty() || (file && file->ReplacesExisting())) {
        waiting_.push_back({std::move(file), outcome});
        return;
    }
    // Nothing waits before it, and it takes a free name: into place at once, with no flush.
    if (file) {
        try {
            file->Commit(&replacedFiles_);
        } catch (const IoError& error) {
            throw PlacingError(error, outcome.source, {});
        }
    }
    Report(outcome);
}

bool ConvertGroup::Due() const {
    return files_ >= kMaxFiles ||
           (files_ > 0 && std::chrono::steady_clock::now() - began_ >= kMaxAge);
}

void ConvertGroup::Finish() {
    files_ = 0;
    std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    if (!waiting.empty()) {
        std::vector<PreparedFile*> files;
        for (Waiting& entry : waiting) {
            if (entry.file) {
                files.push_back(&*entry.file);
            }
        }
        // On failure nothing is in place yet: the temporary files go with `waiting`.
        FlushTogether(files);
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].file) {
                try {
                    waiting[i].file->Commit(&replacedFiles_);
                } catch (const IoError& error) {
                    std::vector<std::string> notPlaced;
                    for (std::size_t j = i + 1; j < waiting.size(); ++j) {
                        notPlaced.push_back(waiting[j].outcome.source);
                    }
                    throw PlacingError(error, waiting[i].outcome.source, std::move(notPlaced));
                }
            }
            Report(waiting[i].outcome);
        }
    }
    log_.GroupDone();
}

void ConvertGroup::Report(const FileOutcome& outcome) {
    log_.Add(outcome);
    if (outcome.kind == OutcomeKind::kConverted) {
        currentId_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(currentId_) + 1u);
    }
}

}  // namespace tunewright
