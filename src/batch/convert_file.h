// Converting one source, RTTL or MIDI, into the RE file beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "batch/tune_file.h"
#include "files/file.h"
#include "rttl/rttl_reader.h"

namespace tunewright {

// The RE file's path for a source: the extension of the file name replaced by ".re", or ".re"
// appended when the file name has none. A dot in a folder name is never taken for one. With an
// `outputFolder`, the RE file goes there under the same name instead of beside the source.
std::string OutputPathFor(std::string_view sourcePath, std::string_view outputFolder = {});

// Converts the source at `sourcePath` into the RE file at OutputPathFor(sourcePath,
// outputFolder), numbered `currentId`. Answers true when the RE file was written; false, with
// `failure` saying why, when the source does not fit the notation, in which case any earlier RE
// file is left exactly as it was. Faults of the file system raise IoError and leave no partial file
// behind. The source is opened for reading only and never changed. The source is read through
// its folder, and the RE file written through the same folder (or the output folder), each
// opened once for the batch in `folders`: a folder swapped for a link during the batch cannot
// send the RE file elsewhere. A new RE file gets the read and write bits of its source. A source
// that is a MIDI file (by its first bytes, whatever its name) is read with `midi`'s options, and
// what reading it changed is left in `midi`'s warnings.
bool ConvertRttlFile(FolderCache& folders, const std::string& sourcePath, std::int32_t currentId,
                     ReadFailure& failure, std::string_view outputFolder = {},
                     MidiReading* midi = nullptr);

// The first half of ConvertRttlFile: the RE file written into its temporary file, not yet in
// its place nor flushed; nothing, with `failure` saying why, when the source does not fit.
std::optional<PreparedFile> PrepareRttlFile(FolderCache& folders, const std::string& sourcePath,
                                            std::int32_t currentId, ReadFailure& failure,
                                            std::string_view outputFolder = {},
                                            MidiReading* midi = nullptr);

// The same for one file, its folders opened for it alone.
bool ConvertRttlFile(const std::string& sourcePath, std::int32_t currentId, ReadFailure& failure,
                     std::string_view outputFolder = {}, MidiReading* midi = nullptr);

}  // namespace tunewright
