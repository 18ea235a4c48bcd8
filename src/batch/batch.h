// The two commands, each over a batch of paths picked together: convert RTTL sources (or MIDI
// files) to RE files, and renumber existing RE files. Both count identifiers up from a First ID
// text and report one log line per file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "batch/batch_log.h"
#include "midi/midi_reader.h"

namespace tunewright {

// The paths of one batch, handed out one at a time so that a long batch needs no list of them
// all in memory.
class PathList {
public:
    virtual ~PathList() = default;
    // Puts the next path into `path` and answers true, or answers false when none is left.
    virtual bool Next(std::string& path) = 0;

    // Whether Next may have to wait for someone else, as for a list piped from a program that
    // is still writing it: the batch then first puts in place, and reports, what it has done.
    [[nodiscard]] virtual bool MayWait() const { return false; }
};

class PathSpan final : public PathList {
public:
    explicit PathSpan(std::span<const std::string> paths) noexcept : paths_(paths) {}
    bool Next(std::string& path) override;

private:
    std::span<const std::string> paths_;
    std::size_t next_ = 0;
};

// The First ID text as a signed 32-bit integer: optional leading spaces, an optional sign and
// decimal digits. Anything else raises InvalidIntegerError.
std::int32_t ParseFirstId(std::string_view text);

// Clears the log, sets `currentId` from `firstIdText` and converts every path in order, each into
// the RE file beside it or, when `outputFolder` is not empty, into that folder (made first when
// missing, with its parents), and adds each file's outcome to the log. A converted file takes
// `currentId`, which then goes up by one (wrapping); a failed conversion uses no identifier. A
// fault of the file system stops the batch at that file with IoError (no outcome for it, later
// paths untouched, `currentId` as it was) unless the log's GoOnAfter lets it go on; the log's
// StopRequested stops it between two files. Sources that are MIDI files (by their first bytes) are
// read with `midi`.
void RunConvertBatch(PathList& batch, std::string_view firstIdText, BatchLog& log,
                     std::int32_t& currentId, std::string_view outputFolder = {},
                     const MidiOptions& midi = {});

// The same for renumbering: every stamped file takes an identifier.
void RunStampBatch(PathList& batch, std::string_view firstIdText, BatchLog& log,
                   std::int32_t& currentId);

inline void RunConvertBatch(std::span<const std::string> batch, std::string_view firstIdText,
                            BatchLog& log, std::int32_t& currentId) {
    PathSpan paths(batch);
    RunConvertBatch(paths, firstIdText, log, currentId);
}

inline void RunStampBatch(std::span<const std::string> batch, std::string_view firstIdText,
                          BatchLog& log, std::int32_t& currentId) {
    PathSpan paths(batch);
    RunStampBatch(paths, firstIdText, log, currentId);
}

}  // namespace tunewright
