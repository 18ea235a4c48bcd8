// A tune file of any kind rendered into an audio file.
#pragma once

#include <string>

#include "batch/tune_file.h"
#include "common/read_failure.h"
#include "files/file.h"
#include "sound/audio_export.h"

namespace tunewright {

// Raises IoError, as RenderTuneFile does, when a file at `audioPath` is one that it never
// replaces, or when the name cannot be looked up. A save dialog asks this before it closes.
void RequireReplaceableAudioFile(const std::string& audioPath);

// Reads the tune file at `sourcePath` (an RE file, an RTTL source, or a MIDI file read with
// `midi`; see ReadTune) and
// renders it into the audio file at `audioPath`. Answers true when the audio file was written;
// false, with `failure` saying why, when the source does not fit its kind or is the audio file
// itself, in which case nothing is written. Both files are reached through their folders, each
// opened once in `folders`. An existing file at `audioPath` is replaced only when it is empty or
// already audio (RIFF/WAVE, fLaC or OggS at its start): anything else raises IoError naming it.
// A new audio file gets the read and write bits of its source. Faults raise IoError and leave no
// partial file.
bool RenderTuneFile(FolderCache& folders, const std::string& sourcePath,
                    const std::string& audioPath, AudioFormat format, const RenderOptions& options,
                    ReadFailure& failure, MidiReading* midi = nullptr);

// The same into `audioPath` through `audioFolder`, the folder of `audioPath` opened already.
bool RenderTuneFile(FolderCache& folders, const std::string& sourcePath,
                    std::shared_ptr<const Folder> audioFolder, const std::string& audioPath,
                    AudioFormat format, const RenderOptions& options, ReadFailure& failure,
                    MidiReading* midi = nullptr);

// The same, with folders opened for this file alone.
bool RenderTuneFile(const std::string& sourcePath, const std::string& audioPath, AudioFormat format,
                    const RenderOptions& options, ReadFailure& failure,
                    MidiReading* midi = nullptr);

}  // namespace tunewright
