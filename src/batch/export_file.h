// A tune file of any format written out in another, by the formats table's writer row: a text
// or binary ringtone, a MIDI file, or rendered audio. The one way out for `export`, `render`,
// `midi` and the window's "Save as".
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/tune_file.h"
#include "common/errors.h"
#include "common/read_failure.h"
#include "files/file.h"
#include "formats/formats.h"
#include "sound/renderer.h"

namespace tunewright {

struct ExportOptions {
    // The writer's row: one that Writes().
    const FormatRow* to = nullptr;
    // How an audio row renders the tune.
    RenderOptions render;
};

// What the writer could not carry of the tune.
struct ExportReport {
    // Entries that reading the file back gives differently: 0 when exact.
    std::size_t differingEntries = 0;
    bool inexact = false;
    std::vector<std::string> warnings;
};

// The exported file's path beside a source: the extension of its file name replaced by the
// row's (".mid", ".rtttl", ".wav"), or the row's appended when the name has none.
std::string ExportPathFor(std::string_view sourcePath, const FormatRow& row);

// A file in the place of an exported file that Tunewright cannot tell it wrote: another
// program's MIDI file, a file that is not audio, or any file of a format without our mark. It is
// never replaced.
class ForeignFileError final : public IoError {
public:
    using IoError::IoError;
};

// Raises ForeignFileError, as ExportTuneFile does for the file it is named to replace, when the
// file at `path` is one that `row`'s writer never replaces; IoError when the name cannot be
// looked up. Asking touches nothing: a save dialog asks before it closes.
void RequireReplaceableByExport(const FormatRow& row, const std::string& path);

// Called once the exported file is in place, in one step with putting it there as the interrupt
// clean-up sees it (InterruptCleanupHold): it must wait for nothing, a write to a terminal or a
// pipe least of all, and only keep what it has to say (KeptOutput).
using OnPlaced = std::function<void()>;

// Reads the tune file at `sourcePath` (any format the table reads, a MIDI file with `midi`'s
// options; see ReadTune) and writes its tune with `options.to`'s writer as the file at
// `outPath`, through `outFolder` (the folder of `outPath`, opened already) when given. An RE
// file's tune keeps the pause its writer left out, except for audio, which plays what the file
// holds. Answers true when the file was written, with what it could not carry in `report`;
// false, with `failure` saying why, when the source does not fit its format or is the output
// itself, in which case nothing is written. An existing file at `outPath` is replaced only when
// it is empty or one that the row may replace (RefusalToReplace; for a format without our mark,
// only when `named`, the file that --out names): anything else raises ForeignFileError naming
// it. A new file gets the read and write bits of its source. Faults raise IoError and leave no
// partial file. `placed` runs in one step with the file going into place.
bool ExportTuneFile(FolderCache& folders, const std::string& sourcePath,
                    std::shared_ptr<const Folder> outFolder, const std::string& outPath, bool named,
                    const ExportOptions& options, ReadFailure& failure, MidiReading* midi,
                    ExportReport& report, const OnPlaced& placed = {});

// The same, with folders opened for this file alone.
bool ExportTuneFile(const std::string& sourcePath, const std::string& outPath, bool named,
                    const ExportOptions& options, ReadFailure& failure, MidiReading* midi,
                    ExportReport& report);

// Reads the tune file at `sourcePath` as ExportTuneFile does and hands the written bytes to
// `sink` in order, without going back: for standard output, a device or a FIFO. The row's
// writer must not need to go back (writerNeedsSeek). `name` names the stream in errors; what
// `sink` raises passes through.
bool ExportTuneToStream(const std::string& sourcePath, const ExportOptions& options,
                        const std::function<void(std::span<const std::uint8_t>)>& sink,
                        const std::string& name, ReadFailure& failure, MidiReading* midi,
                        ExportReport& report);

}  // namespace tunewright
