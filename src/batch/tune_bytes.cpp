/*
 * Turns source bytes already in memory into a tune, and that tune into RE bytes or another
 * format's bytes. ReadTuneBytes resets the last reading's results, probes the format, checks the
 * size and hands a memory source to ReadAsFormat, which runs the format's own reader. Converting
 * and exporting both go through it, asking for entries fit for writing. What a reader finds beside
 * the tune travels in MidiReading, which one caller may reuse from source to source.
 */
#include "batch/tune_bytes.h"

#include <algorithm>

#include "common/paths.h"
#include "files/memory_file.h"
#include "re/re_writer.h"

namespace tunewright {

namespace {

// "the file holds 20000 bytes, more than an RE file ever holds (10240)"
ReadFailure TooLarge(std::uint64_t size, std::string_view kind, std::uint64_t limit) {
    return {"the file holds " + std::to_string(size) + " bytes, more than " + std::string(kind) +
                " ever holds (" + std::to_string(limit) + ")",
            std::nullopt};
}

// The file's own entries: a pause that reading adds for the writer's sake is not heard.
void LeaveOutAddedPause(Tune& tune) {
    // The added pause is the last entry, so the tune must hold at least one: on an empty one the
    // size minus 1 would wrap around. The entries are a view into the old tune, which is therefore
    // replaced only after the loop.
    Tune heard;
    heard.name = tune.name;
    heard.code = tune.code;
    const std::span<const NoteEntry> entries = tune.notes.Entries();
    for (const NoteEntry& entry : entries.first(entries.size() - 1)) {
        heard.notes.Append(entry);
    }
    tune = std::move(heard);
}

}  // namespace

std::string_view NameWithoutExtension(std::string_view path) noexcept {
    // For "tunes/song.mid" the name starts at 6 and the extension at 10, which leaves 4
    // characters, "song".
    return path.substr(FileNameStart(path), ExtensionStart(path) - FileNameStart(path));
}

bool FitsItsFormat(const FormatRow& format, std::uint64_t size, ReadFailure& failure) {
    if (size > format.largestFile) {
        failure = TooLarge(size, format.aFile, format.largestFile);
        return false;
    }
    return true;
}

void StartReading(MidiReading* midi, ReadFailure& failure) {
    failure = ReadFailure();
    if (midi != nullptr) {
        midi->warnings.clear();
        midi->found = TuneRead();
        midi->format = nullptr;
        midi->midiBytes.clear();
    }
}

bool ReadAsFormat(const FormatRow& format, ByteSource& source, std::string_view path, Tune& tune,
                  ReadFailure& failure, MidiReading* midi, ReEntries entries) {
    ReadOptions options;
    if (midi != nullptr) {
        options.midi = midi->options;
    }
    options.midi.fallbackTitle = NameWithoutExtension(path);
    TuneRead found;
    const bool read = format.read(source, options, tune, found, failure);
    // The flag is cleared along with the pause, since ShowText drops the last entry whenever it is
    // set and would otherwise lose a real one.
    if (read && found.pauseAdded && entries == ReEntries::kHeard) {
        LeaveOutAddedPause(tune);
        found.pauseAdded = false;
    }
    if (midi != nullptr) {
        // Set even when reading fails, so that the caller can still tell which format was tried.
        midi->format = &format;
        if (read) {
            midi->warnings = std::move(found.warnings);
            found.warnings.clear();
            midi->found = std::move(found);
        }
    }
    return read;
}

bool ReadTuneBytes(std::span<const std::uint8_t> bytes, std::string_view path, Tune& tune,
                   ReadFailure& failure, MidiReading* midi, ReEntries entries) {
    StartReading(midi, failure);
    const FormatRow& format =
        ProbeFormat(bytes.first(std::min(bytes.size(), kProbeBytes)), bytes.size(), path);
    if (!FitsItsFormat(format, bytes.size(), failure)) {
        if (midi != nullptr) {
            midi->format = &format;
        }
        return false;
    }
    // Copied before reading, so that ShowText can list the tracks of a MIDI file whose tune could
    // not be read.
    if (midi != nullptr && midi->keepMidiBytes && &format == &MidiFormat()) {
        midi->midiBytes.assign(bytes.begin(), bytes.end());
    }
    MemorySource source(bytes);
    return ReadAsFormat(format, source, path, tune, failure, midi, entries);
}

bool ConvertSourceBytes(std::span<const std::uint8_t> bytes, std::string_view path,
                        std::int32_t currentId, std::vector<std::uint8_t>& reFile,
                        ReadFailure& failure, MidiReading* midi) {
    reFile.clear();
    Tune tune;
    if (!ReadTuneBytes(bytes, path, tune, failure, midi, ReEntries::kForWriting)) {
        return false;
    }
    MemoryFile image;
    WriteReFile(image, tune, currentId);
    reFile.assign(image.Bytes().begin(), image.Bytes().end());
    return true;
}

bool ExportSourceBytes(std::span<const std::uint8_t> bytes, std::string_view path,
                       const FormatRow& row, FormatBytes& written, ReadFailure& failure,
                       MidiReading* midi) {
    // The writer needs to know whether a pause was added, so a reading is kept here even when the
    // caller passes none.
    MidiReading ownReading;
    MidiReading& reading = midi != nullptr ? *midi : ownReading;
    Tune tune;
    if (!ReadTuneBytes(bytes, path, tune, failure, &reading, ReEntries::kForWriting)) {
        return false;
    }
    written = row.write(tune, reading.found.pauseAdded);
    return true;
}

}  // namespace tunewright
