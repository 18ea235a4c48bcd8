// A tune file of any kind rendered into an audio file.
#pragma once

#include <string>

#include "batch/tune_file.h"
#include "common/read_failure.h"
#include "sound/audio_export.h"

namespace tunewright {

// Reads the tune file at `sourcePath` (an RE file, an RTTL source, or a MIDI file read with
// `midi`; see ReadTune) and renders it into the audio file at `audioPath`. Answers true when the
// audio file was written; false, with `failure` saying why, when the source does not fit its kind
// or is the audio file itself, in which case nothing is written. Faults raise IoError and leave no
// partial file.
bool RenderTuneFile(const std::string& sourcePath, const std::string& audioPath, AudioFormat format,
                    const RenderOptions& options, ReadFailure& failure,
                    MidiReading* midi = nullptr);

}  // namespace tunewright
