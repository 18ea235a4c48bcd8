// The RE files of a convert batch on their way into place, a group at a time. A new RE file goes
// into place at once. One that replaces an existing RE file waits, with every file after it,
// until the group is finished: then one flush makes every waiting file durable, they go into
// place in their order, and each file's outcome is reported as its file is in place. After a
// power cut each RE file is the old one or the new one, whole, at the cost of one flush per
// group instead of one per replaced file. Every file that waits is an open file, and its folder
// may be one more: the groups are sized from the files the process may still open, so that a
// batch never runs out of them, whatever the limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_log.h"
#include "common/errors.h"
#include "files/file.h"

namespace tunewright {

// A file of a group that could not be put in place. The files after it in the group were not
// put in place either: nothing of them remains, and they are the batch's to convert again.
class PlacingError : public IoError {
public:
    PlacingError(const IoError& error, std::string source, std::vector<std::string> notPlaced)
        : IoError(error), source_(std::move(source)), notPlaced_(std::move(notPlaced)) {}

    // The source of the file that failed, as the batch was given it.
    [[nodiscard]] const std::string& Source() const noexcept { return source_; }
    // The sources of the files after it in the group, in order.
    [[nodiscard]] const std::vector<std::string>& NotPlaced() const noexcept { return notPlaced_; }

private:
    std::string source_;
    std::vector<std::string> notPlaced_;
};

class ConvertGroup {
public:
    // A group ends after this many files, or once its first file is this old: a few hundred
    // files share a flush, and the first outcome of a group is never long in coming. Under a
    // small limit on open files it ends sooner, once its waiting files hold their share.
    static constexpr std::size_t kMaxFiles = 256;
    static constexpr std::chrono::milliseconds kMaxAge{300};

    // Outcomes go to `log`.
    explicit ConvertGroup(BatchLog& log) noexcept;

    // Dropped unfinished, what waits is discarded, once a flush under way has ended: nothing of
    // it remains.
    ~ConvertGroup();

    ConvertGroup(const ConvertGroup&) = delete;
    ConvertGroup& operator=(const ConvertGroup&) = delete;

    // Takes a file's outcome, with its RE file prepared when it converted. Raises PlacingError
    // when a file that goes into place at once cannot.
    void Add(std::optional<PreparedFile> file, const FileOutcome& outcome);

    // Whether the group is to be finished before the next file.
    [[nodiscard]] bool Due() const;

    // Ends the group without waiting for its flush: the group before is waited for and put in
    // place first, then this one is flushed on a thread of its own while the batch converts the
    // next files, which wait behind it. Its files go into place, in order, at the next Poll that
    // finds the flush done, or at the next Hand or Finish. Raises as Finish does, for the group
    // before.
    void Hand();

    // Puts the group handed before in place, if its flush is done, as Finish does; raises as
    // Finish does, a PlacingError then naming the files that wait behind it too.
    void Poll();

    // Flushes what waits, puts it in place in order and reports each outcome, then tells the log
    // that a group is done. A failed flush puts nothing in place, removes every temporary file
    // and raises IoError naming the first file that waited; a file that cannot be put in place
    // raises PlacingError, the files before it in place and reported.
    void Finish();

    // The converted files that the group has put in place and reported, counted modulo 2^32 as
    // the identifiers they took: a batch's next free identifier is its first one plus this.
    // Up to date whenever a call above returns or raises.
    [[nodiscard]] std::uint32_t ConvertedPlaced() const noexcept { return convertedPlaced_; }

private:
    struct Waiting {
        std::optional<PreparedFile> file;
        FileOutcome outcome;
    };
    struct Flushing;

    // With `shared` open files for its two groups and the replaced files.
    ConvertGroup(BatchLog& log, std::size_t shared) noexcept;

    // Waits for the group handed before, or with `wait` false takes it only when its flush is
    // done, and puts it in place.
    void Collect(bool wait);
    // Puts `files`, flushed, in place in order and reports them; a failure discards what waits
    // behind them too.
    void Place(std::vector<Waiting>& files);
    // Commits `file` and reports its outcome, the interrupt clean-up held off meanwhile.
    void PlaceAndReport(PreparedFile& file, const FileOutcome& outcome);
    void Report(const FileOutcome& outcome);
    // The open files that the files waiting hold, their folders with them.
    [[nodiscard]] std::size_t OpenFilesHeld() const noexcept;
    static std::vector<PreparedFile*> FilesOf(std::vector<Waiting>& waiting);

    BatchLog& log_;
    std::uint32_t convertedPlaced_ = 0;
    // The open files that the files of a group may hold, its folders with them.
    std::size_t mostOpen_;
    // Before the files that wait, so that it outlives them.
    ReplacedFiles replacedFiles_;
    std::unique_ptr<Flushing> flushing_;  // the group handed, while it is not in place
    std::vector<Waiting> waiting_;
    std::size_t files_ = 0;  // since the group began
    std::chrono::steady_clock::time_point began_;
};

}  // namespace tunewright
