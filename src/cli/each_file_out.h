// The one way out of tunewright-cli: export, and its short names render and midi. Each source's
// tune is written by a writer row of the formats table beside it, or to the one file, device,
// FIFO or standard output that --out names, with a log line for each source.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/export_file.h"
#include "batch/tune_file.h"
#include "common/read_failure.h"
#include "files/file.h"
#include "formats/formats.h"

namespace tunewright::cli {

inline constexpr std::string_view kStandardOutput = "-";
inline constexpr std::string_view kExportedOk = " -> Exported OK";

// Where the outputs go: files beside their sources, the file `--out` names, or a stream that
// cannot be replaced and is written straight ahead (standard output for `--out -`, or an
// existing device or FIFO that `--out` names).
struct Outputs {
    FolderCache folders;
    NamedOutput named;  // what --out leads to, when it names a file
};

// Picks the writer's row once --out is looked up: `toStream` when the output is standard output,
// a device or a FIFO, `outFile` the file --out names (the one a link leads to). A mistake raises
// UsageError.
using ChooseRow = std::function<const FormatRow&(bool toStream, const std::string& outFile)>;

// Raises UsageError when `outFile`, the file --out names, has the extension of another format of
// the table than `row`, the one that `option` ("--to imy") asks for: the file's name would lie
// about what it holds.
void CheckOutExtension(std::string_view option, const FormatRow& row, const std::string& outFile);

// One run of the export path, its command line checked.
struct ExportRun {
    std::vector<std::string> files;
    std::string out;  // empty: beside each source; "-": standard output
    ChooseRow choose;
    RenderOptions render;
    MidiOptions midi;
    // The log line's word: " -> Exported OK", or render's " -> Rendered OK".
    std::string_view done = kExportedOk;
    // The counts' word at the end ("3 exported"), and whether they are shown (no --quiet).
    std::string_view countedAs = "exported";
    bool showCounts = true;
};

// Standard output as the output: its bytes as they are (no line-end translation on Windows), a
// full disk or a closed pipe raising IoError.
void TakeStandardOutputForBytes();
void WriteToStandardOutput(std::span<const std::uint8_t> bytes);
void FlushStandardOutput();

// Exports each file in order, after looking up and opening what --out names: "NAME -> Exported
// OK" on the log for each file written, kept in one step with putting the file in place so that
// a signal never leaves a file without its line, followed by what reading changed and what the
// writer could not carry, on standard error; the reason there for a file that does not fit its
// format. The log goes to standard error when the outputs go to standard output. A fault stops
// it, reported; a file in the way that is not ours is such a fault. Answers the exit code: 1 for
// a file that did not read or an inexact export.
int RunExport(const ExportRun& run);

}  // namespace tunewright::cli
