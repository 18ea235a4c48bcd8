#include "batch/render_file.h"

#include "batch/tune_file.h"
#include "files/file.h"
#include "tune/tune.h"

namespace tunewright {

bool RenderTuneFile(const std::string& sourcePath, const std::string& audioPath, AudioFormat format,
                    const RenderOptions& options, ReadFailure& failure, MidiReading* midi) {
    Tune tune;
    SourceFile source(sourcePath);
    const OutputFile output(audioPath);
    bool read = false;
    // A source named like its audio file, or reached through a link from it, would be lost.
    if (output.IsSameFileAs(source)) {
        failure = {"the audio file would replace its own source", 0};
    } else {
        read = ReadTune(source, IsReFilePath(sourcePath), tune, failure, midi);
    }
    source.Close();
    if (!read) {
        return false;
    }
    ToneRenderer renderer(tune.notes.Entries(), options);
    ExportAudio(renderer, format, output);
    return true;
}

}  // namespace tunewright
