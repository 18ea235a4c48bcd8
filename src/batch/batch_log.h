// What a batch command did with each file, the log line that says so, and where it reports that:
// the window's log pane or the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/read_failure.h"

namespace tunewright {

// The two commands: convert sources to RE files, or renumber RE files.
enum class BatchCommand { kConvert, kStamp };

enum class OutcomeKind {
    kConverted,         // an RE file was written from a source, RTTL or MIDI
    kConversionFailed,  // the source did not fit its kind; nothing was written
    kStamped,           // an existing RE file was renumbered
};

// One file of a batch, once it is done.
struct FileOutcome {
    OutcomeKind kind = OutcomeKind::kConverted;
    // The path as the batch was given it.
    std::string source;
    // The RE file written or renumbered: the one beside the source or in the output folder for a
    // conversion, the source itself for a renumbering; empty for a failed conversion.
    std::string output;
    // The identifier the RE file now holds (for a failed conversion, the one it would have
    // taken), and for a renumbering the one it held before.
    std::int32_t id = 0;
    std::int32_t previousId = 0;
    // Why a conversion failed, and where in the source; empty otherwise.
    ReadFailure failure;
    // What reading a MIDI source changed in a converted tune (moved by octaves, notes folded
    // into range, cut), one line each for the user; empty otherwise.
    std::vector<std::string> warnings;
};

inline constexpr std::string_view kConvertedOk = " -> Converted OK";
inline constexpr std::string_view kConvertionFailed = " -> Convertion FAILED";
inline constexpr std::string_view kStampedOk = " -> OK";

// The log line of a file: its file name (LogName) followed by the outcome's text,
// " -> Converted OK", " -> Convertion FAILED" or " -> OK". Written into `line`, whose room is
// reused.
void FormatLogLine(const FileOutcome& outcome, std::string& line);
std::string LogLine(const FileOutcome& outcome);

class BatchLog {
public:
    virtual ~BatchLog() = default;

    // Called once when the batch starts, before the First ID is read.
    virtual void Clear() = 0;

    // Called as each file is done, in the batch's order. The outcome is reused for the next file:
    // what is kept of it must be copied. A file put in place or stamped is reported in one step
    // with that, the interrupt clean-up held off (InterruptCleanupHold): Add must then wait for
    // nothing, a write to a terminal or a pipe least of all.
    virtual void Add(const FileOutcome& outcome) = 0;

    // Called when `error` stops the file at `path`: a fault of the file system, or a file the
    // command must not touch. Answers true to go on with the next path, the file then having no
    // line and using no identifier; false, as by default, stops the batch with the error.
    virtual bool GoOnAfter(std::string_view path, const Error& error) {
        static_cast<void>(path);
        static_cast<void>(error);
        return false;
    }

    // Called after each group of files (a few hundred, or what a few hundred milliseconds give)
    // and at the end of the batch, every file reported so far being in place: a log that holds
    // its lines back writes them out now.
    virtual void GroupDone() {}

    // Asked before each file, from the thread that runs the batch: true ends the batch there,
    // without an error, the files not reached left untouched.
    [[nodiscard]] virtual bool StopRequested() const { return false; }
};

}  // namespace tunewright
