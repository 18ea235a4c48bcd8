#include "batch/midi_file.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "common/paths.h"
#include "files/file.h"
#include "midi/midi_reader.h"
#include "midi/midi_writer.h"
#include "tune/tune.h"

namespace tunewright {

namespace {

// `song.mid -> convert -> song.re -> midi song.re` must not cost the user their own song.mid.
void RequireOursOrNothing(const OutputFile& output) {
    const std::vector<std::uint8_t> existing = output.ExistingStart(kLargestOwnMidiFile + 1);
    if (existing.empty()) {
        return;
    }
    MidiDescription description;
    ReadFailure failure;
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

std::string MidiPathFor(std::string_view sourcePath) {
    const std::size_t nameStart = FileNameStart(sourcePath);
    const std::size_t dot = sourcePath.rfind('.');
    // A name that only starts with a dot, such as ".tune", has no extension.
    const std::size_t stemEnd =
        dot != std::string_view::npos && dot > nameStart ? dot : sourcePath.size();
    return std::string(sourcePath.substr(0, stemEnd)) + ".mid";
}

bool ExportMidiFile(const std::string& sourcePath, const std::string& midiPath,
                    ReadFailure& failure, MidiReading* midi) {
    auto tune = std::make_unique<Tune>();
    SourceFile source(sourcePath);
    const OutputFile output(midiPath);
    bool read = false;
    // A source named like its MIDI file, or reached through a link from it, would be lost.
    if (output.IsSameFileAs(source)) {
        failure = {"the MIDI file would replace its own source", std::nullopt};
    } else {
        // An RE file comes back from its MIDI file byte for byte.
        read = ReadTune(source, IsReFilePath(sourcePath), *tune, failure, midi,
                        ReEntries::kForWriting);
    }
    source.Close();
    if (!read) {
        return false;
    }
    RequireOursOrNothing(output);
    output.Replace(WriteMidi(*tune));
    return true;
}

}  // namespace tunewright
