/*
 * Turns one RTTL or MIDI source into an RE file in two stages. The first reads the tune, builds
 * the whole RE image in memory and hands back a prepared file; the second puts that file in place.
 * The batch calls the first stage alone and places files in groups, while the single-file calls
 * run both at once.
 */
#include "batch/convert_file.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "batch/tune_file.h"
#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"
#include "files/memory_file.h"
#include "re/re_writer.h"

namespace tunewright {

std::string OutputPathFor(std::string_view sourcePath, std::string_view outputFolder) {
    if (outputFolder.empty()) {
        return WithExtension(sourcePath, ".re");
    }
    // The source's own folders are dropped: tunes/a.txt with folder out gives out/a.re, so sources
    // of the same name from different folders share one output path.
    return JoinPath(outputFolder,
                    WithExtension(sourcePath.substr(FileNameStart(sourcePath)), ".re"));
}

std::optional<PreparedFile> PrepareRttlFile(FolderCache& folders, const std::string& sourcePath,
                                            std::int32_t currentId, ReadFailure& failure,
                                            std::string_view outputFolder, MidiReading* midi) {
    try {
        const std::string outputPath = OutputPathFor(sourcePath, outputFolder);
        std::shared_ptr<const Folder> sourceFolder =
            folders.FolderOfFile(sourcePath, "cannot open");
        Tune tune;
        SourceFile source(*sourceFolder, sourcePath);
        // Without an output folder, the RE file goes into the very folder the source was read
        // from.
        const OutputFile output(outputFolder.empty()
                                    ? std::move(sourceFolder)
                                    : folders.FolderAt(outputFolder, "cannot create", outputPath),
                                outputPath, source.Permissions());
        if (!ReadTuneToWrite(source, output, "the RE file", tune, failure, midi,
                             ReEntries::kForWriting)) {
            return std::nullopt;
        }

        // One image serves every conversion of the thread: a batch does not grow a fresh one
        // per file.
        thread_local MemoryFile image;
        // The image outlives the call, so the previous tune's bytes must go before this one is
        // written.
        image.Clear();
        WriteReFile(image, tune, currentId);
        const std::span<const std::uint8_t> bytes = image.Bytes();
        return output.Prepare([bytes](ReplacementWriter& writer) { writer.WriteAt(0, bytes); });
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as a file error, so a batch can pass over this source
        // through GoOnAfter.
        throw IoError("cannot convert", sourcePath, std::strerror(ENOMEM));
    }
}

bool ConvertRttlFile(FolderCache& folders, const std::string& sourcePath, std::int32_t currentId,
                     ReadFailure& failure, std::string_view outputFolder, MidiReading* midi) {
    std::optional<PreparedFile> prepared =
        PrepareRttlFile(folders, sourcePath, currentId, failure, outputFolder, midi);
    if (!prepared) {
        return false;
    }
    // The new bytes must be durable before they displace an existing file; a fresh output has no
    // earlier content to lose.
    if (prepared->ReplacesExisting()) {
        prepared->Flush();
    }
    prepared->Commit();
    return true;
}

bool ConvertRttlFile(const std::string& sourcePath, std::int32_t currentId, ReadFailure& failure,
                     std::string_view outputFolder, MidiReading* midi) {
    FolderCache folders;
    return ConvertRttlFile(folders, sourcePath, currentId, failure, outputFolder, midi);
}

}  // namespace tunewright
