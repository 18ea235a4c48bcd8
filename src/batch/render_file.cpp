/*
 * Renders a tune into an audio file, replacing only an empty file or one whose first bytes mark it
 * as audio. The overloads all end in the one that takes an audio folder, which reads the source,
 * checks the target, then renders and exports.
 */
#include "batch/render_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "batch/tune_file.h"
#include "common/errors.h"
#include "tune/tune.h"

namespace tunewright {

namespace {

// Whether `head`, the first bytes of a file, starts an audio file of a kind that render writes.
bool IsAudioStart(const std::vector<std::uint8_t>& head) {
    // The length test comes first, so a short file simply does not match: "WAVE" at 8 needs 8 + 4
    // = 12 bytes, "fLaC" only 4.
    const auto startsWith = [&head](std::string_view text, std::size_t at = 0) {
        return head.size() >= at + text.size() &&
               std::equal(text.begin(), text.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    // "RIFF" alone is not enough, since other kinds of file share that container; the four bytes
    // between it and "WAVE" hold a size and are not compared.
    return (startsWith("RIFF") && startsWith("WAVE", 8)) || startsWith("fLaC") ||
           startsWith("OggS");
}

// A file that is not audio is never given audio in its place: `--out keep.re` is a slip of the
// hand, not a wish to lose an RE file.
void RequireAudioOrNothing(const OutputFile& output) {
    // Twelve bytes cover the longest test, RIFF/WAVE. An empty answer means there is nothing to
    // lose, and it passes.
    const std::vector<std::uint8_t> head = output.ExistingStart(12);
    if (!head.empty() && !IsAudioStart(head)) {
        throw IoError("cannot replace", output.Path(),
                      "it is not an audio file (it starts with none of RIFF/WAVE, fLaC and OggS)");
    }
}

}  // namespace

void RequireReplaceableAudioFile(const std::string& audioPath) {
    RequireAudioOrNothing(OutputFile(audioPath));
}

bool RenderTuneFile(FolderCache& folders, const std::string& sourcePath,
                    const std::string& audioPath, AudioFormat format, const RenderOptions& options,
                    ReadFailure& failure, MidiReading* midi) {
    // The null folder selects the overload below, which then opens the folder of `audioPath`
    // through `folders`.
    return RenderTuneFile(folders, sourcePath, nullptr, audioPath, format, options, failure, midi);
}

bool RenderTuneFile(FolderCache& folders, const std::string& sourcePath,
                    std::shared_ptr<const Folder> audioFolder, const std::string& audioPath,
                    AudioFormat format, const RenderOptions& options, ReadFailure& failure,
                    MidiReading* midi) {
    try {
        auto tune = std::make_unique<Tune>();
        SourceFile source(*folders.FolderOfFile(sourcePath, "cannot open"), sourcePath);
        const OutputFile output(
            audioFolder ? std::move(audioFolder) : folders.FolderOfFile(audioPath, "cannot create"),
            audioPath, source.Permissions());
        if (!ReadTuneToWrite(source, output, "the audio file", IsReFilePath(sourcePath), *tune,
                             failure, midi)) {
            return false;
        }
        // Any audio start will do, whatever `format` is: a FLAC file may give way to a WAV file.
        // Checking before the renderer is built spares the work when the target is refused.
        RequireAudioOrNothing(output);
        ToneRenderer renderer(tune->notes.Entries(), options);
        ExportAudio(renderer, format, output);
        return true;
    } catch (const std::bad_alloc&) {
        throw IoError("cannot render", sourcePath, std::strerror(ENOMEM));
    }
}

bool RenderTuneFile(const std::string& sourcePath, const std::string& audioPath, AudioFormat format,
                    const RenderOptions& options, ReadFailure& failure, MidiReading* midi) {
    // This cache lasts for the one call, so a caller with many files should share its own through
    // the other overloads.
    FolderCache folders;
    return RenderTuneFile(folders, sourcePath, audioPath, format, options, failure, midi);
}

}  // namespace tunewright
