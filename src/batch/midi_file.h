// A tune file of any kind written as a Standard MIDI File, for editing in a sequencer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "batch/tune_file.h"
#include "common/errors.h"
#include "common/read_failure.h"
#include "files/file.h"

namespace tunewright {

// Larger than any file WriteMidi makes (2,500 entries, each marked): a larger file in the way is
// not one of ours, and no more of it is read.
inline constexpr std::size_t kLargestOwnMidiFile = 128 * 1024;

// The MIDI file's path for a source: the extension of its file name replaced by ".mid", or
// ".mid" appended when the name has none.
std::string MidiPathFor(std::string_view sourcePath);

// A file in the place of a MIDI file being written that Tunewright did not write: another
// program's MIDI file, or no MIDI file at all. It is never replaced.
class ForeignFileError final : public IoError {
public:
    using IoError::IoError;
};

// Raises ForeignFileError, as ExportMidiFile does, when a file at `midiPath` is one that it never
// replaces; IoError when the name cannot be looked up. A save dialog asks this before it closes.
void RequireReplaceableMidiFile(const std::string& midiPath);

// Reads the tune file at `sourcePath` (an RE file, an RTTL source, or a MIDI file read with
// `midi`; see ReadTune) and writes its tune as the MIDI file at `midiPath` (see WriteMidi). An
// RE file's tune keeps the pause its writer left out, so that the MIDI file converts back into
// the same RE file. Answers true when the MIDI file was written; false, with `failure` saying
// why, when the source does not fit its kind or is the MIDI file itself, in which case nothing
// is written. Both files are reached through their folders, each opened once in `folders` (the
// MIDI file through `midiFolder` when given). An existing file at `midiPath` is replaced only
// when it is empty or a MIDI file that Tunewright wrote (it carries our mark): anything else
// raises ForeignFileError naming it. A new MIDI file gets the read and write bits of its source.
// Faults raise IoError and leave no partial file.
bool ExportMidiFile(FolderCache& folders, const std::string& sourcePath,
                    std::shared_ptr<const Folder> midiFolder, const std::string& midiPath,
                    ReadFailure& failure, MidiReading* midi = nullptr);

// The same, with folders opened for this file alone.
bool ExportMidiFile(const std::string& sourcePath, const std::string& midiPath,
                    ReadFailure& failure, MidiReading* midi = nullptr);

}  // namespace tunewright
