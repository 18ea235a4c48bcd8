#include "batch/convert_file.h"

#include "batch/tune_file.h"
#include "common/paths.h"
#include "files/file.h"
#include "files/memory_file.h"
#include "re/re_writer.h"

namespace tunewright {

std::string OutputPathFor(std::string_view sourcePath, std::string_view outputFolder) {
    const std::size_t nameStart = FileNameStart(sourcePath);
    const std::size_t dot = sourcePath.rfind('.');
    // A name that only starts with a dot, such as ".tune", has no extension.
    const std::size_t stemEnd =
        dot != std::string_view::npos && dot > nameStart ? dot : sourcePath.size();
    std::string outputPath;
    if (outputFolder.empty()) {
        outputPath.assign(sourcePath.substr(0, stemEnd));
    } else {
        outputPath.assign(outputFolder);
        if (FileNameStart(outputFolder) != outputFolder.size()) {
            outputPath += '/';
        }
        outputPath.append(sourcePath.substr(nameStart, stemEnd - nameStart));
    }
    outputPath += ".re";
    return outputPath;
}

bool ConvertRttlFile(const std::string& sourcePath, std::int32_t currentId, ReadFailure& failure,
                     std::string_view outputFolder, MidiReading* midi) {
    const std::string outputPath = OutputPathFor(sourcePath, outputFolder);

    Tune tune;
    SourceFile source(sourcePath);
    const OutputFile output(outputPath);
    bool read = false;
    // A source named like its RE file, or reached through a link from it, would be lost.
    if (output.IsSameFileAs(source)) {
        failure = {"the RE file would replace its own source", std::nullopt};
    } else {
        read = ReadTune(source, false, tune, failure, midi);
    }
    source.Close();
    if (!read) {
        return false;
    }

    // One image serves every conversion of the thread: a batch does not grow a fresh one per file.
    thread_local MemoryFile image;
    image.Clear();
    WriteReFile(image, tune, currentId);
    output.Replace(image.Bytes());
    return true;
}

}  // namespace tunewright
