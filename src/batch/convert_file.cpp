#include "batch/convert_file.h"

#include "common/paths.h"
#include "files/file.h"
#include "files/memory_file.h"
#include "re/re_writer.h"

namespace tunewright {

std::string OutputPathFor(std::string_view sourcePath, std::string_view outputFolder) {
    if (outputFolder.empty()) {
        return WithExtension(sourcePath, ".re");
    }
    return JoinPath(outputFolder,
                    WithExtension(sourcePath.substr(FileNameStart(sourcePath)), ".re"));
}

bool ConvertRttlFile(const std::string& sourcePath, std::int32_t currentId, ReadFailure& failure,
                     std::string_view outputFolder) {
    const std::string outputPath = OutputPathFor(sourcePath, outputFolder);

    Tune tune;
    SourceFile source(sourcePath);
    const OutputFile output(outputPath);
    bool read = false;
    // A source named like its RE file, or reached through a link from it, would be lost.
    if (output.IsSameFileAs(source)) {
        failure = {"the RE file would replace its own source", std::nullopt};
    } else {
        read = ReadRttl(source, tune, failure);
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
