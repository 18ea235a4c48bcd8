/*
 * Writes a tune as a MIDI file without ever overwriting one that this program did not make. The
 * export reads the source, checks what stands at the target, and only then replaces it. The same
 * check is offered alone, for asking before an export starts.
 */
#include "batch/midi_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "common/paths.h"
#include "midi/midi_reader.h"
#include "midi/midi_writer.h"
#include "tune/tune.h"

namespace tunewright {

namespace {

// `song.mid -> convert -> song.re -> midi song.re` must not cost the user their own song.mid.
void RequireOursOrNothing(const OutputFile& output) {
    // One byte past the limit is enough to spot a file that is too large: with a limit of 131072,
    // a longer file yields 131073 bytes and fails the size test below.
    const std::vector<std::uint8_t> existing = output.ExistingStart(kLargestOwnMidiFile + 1);
    if (existing.empty()) {
        return;
    }
    MidiDescription description;
    ReadFailure failure;
    // The size is tested first, so a file cut off at the limit is never parsed. `description`
    // counts only when DescribeMidi succeeds, and its `failure` is dropped because the error below
    // gives its own reason.
    if (existing.size() <= kLargestOwnMidiFile && DescribeMidi(existing, description, failure) &&
        description.ours) {
        return;
    }
    throw ForeignFileError("cannot replace", output.Path(),
                           LooksLikeMidi(existing)
                               ? "it is a MIDI file that Tunewright did not write"
                               : "it is not a MIDI file");
}

}  // namespace

void RequireReplaceableMidiFile(const std::string& midiPath) {
    RequireOursOrNothing(OutputFile(midiPath));
}

std::string MidiPathFor(std::string_view sourcePath) {
    return WithExtension(sourcePath, ".mid");
}

bool ExportMidiFile(FolderCache& folders, const std::string& sourcePath,
                    std::shared_ptr<const Folder> midiFolder, const std::string& midiPath,
                    ReadFailure& failure, MidiReading* midi) {
    try {
        Tune tune;
        SourceFile source(*folders.FolderOfFile(sourcePath, "cannot open"), sourcePath);
        const OutputFile output(
            midiFolder ? std::move(midiFolder) : folders.FolderOfFile(midiPath, "cannot create"),
            midiPath, source.Permissions());
        if (!ReadTuneToWrite(source, output, "the MIDI file", IsReFilePath(sourcePath), tune,
                             failure, midi, ReEntries::kForWriting)) {
            return false;
        }
        // Checked after the read, so a source that does not fit answers false even when the target
        // could not be replaced either.
        RequireOursOrNothing(output);
        output.Replace(WriteMidi(tune));
        return true;
    } catch (const std::bad_alloc&) {
        throw IoError("cannot write as MIDI", sourcePath, std::strerror(ENOMEM));
    }
}

bool ExportMidiFile(const std::string& sourcePath, const std::string& midiPath,
                    ReadFailure& failure, MidiReading* midi) {
    FolderCache folders;
    return ExportMidiFile(folders, sourcePath, nullptr, midiPath, failure, midi);
}

}  // namespace tunewright
