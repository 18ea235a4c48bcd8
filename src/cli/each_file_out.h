// What render and midi share: each source's tune written out beside it, or to the one file,
// device, FIFO or standard output that --out names, with a log line for each source.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/tune_file.h"
#include "common/read_failure.h"
#include "files/file.h"

namespace tunewright::cli {

inline constexpr std::string_view kStandardOutput = "-";

// Where the outputs go: files beside their sources, the file `--out` names, or a stream that
// cannot be replaced and is written straight ahead (standard output for `--out -`, or an
// existing device or FIFO that `--out` names).
struct Outputs {
    FolderCache folders;
    NamedOutput named;  // what --out leads to, when it names a file
};

// Looks up what `out` (not empty, not "-") names. A device or FIFO is written as it is, never
// replaced; anything else but a regular file, or a free name, is refused here, before anything
// is read: answers false with the reason reported.
bool FindOut(const std::string& out, Outputs& destination);

// Standard output as the output: its bytes as they are (no line-end translation on Windows), a
// full disk or a closed pipe raising IoError.
void TakeStandardOutputForBytes();
void WriteToStandardOutput(std::span<const std::uint8_t> bytes);
void FlushStandardOutput();

// Writes one source's output; answers false, with `failure` saying why, when it does not fit
// its kind.
using WriteOne = std::function<bool(const std::string& path, ReadFailure& failure)>;

// Runs `writeOne` for each of `files` in order, after opening a stream that --out names:
// "NAME`done`" on the log for each file written, followed by what reading a MIDI file changed, and
// the reason on standard error for a file that does not fit its kind. The log goes to standard
// error when the outputs go to standard output. A fault stops it, reported. Answers the exit
// code.
int WriteEach(const std::vector<std::string>& files, std::string_view done, Outputs& destination,
              bool toStandardOutput, MidiReading& midi, const WriteOne& writeOne);

}  // namespace tunewright::cli
