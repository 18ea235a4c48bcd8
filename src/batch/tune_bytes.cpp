#include "batch/tune_bytes.h"

#include "common/paths.h"
#include "files/byte_source.h"
#include "files/memory_file.h"
#include "re/layout.h"
#include "re/re_reader.h"
#include "re/re_writer.h"
#include "rttl/rttl_reader.h"

namespace tunewright {

namespace {

// "the file holds 20000 bytes, more than an RE file ever holds (10240)"
ReadFailure TooLarge(std::uint64_t size, std::string_view kind, std::uint64_t limit) {
    return {"the file holds " + std::to_string(size) + " bytes, more than " + std::string(kind) +
                " ever holds (" + std::to_string(limit) + ")",
            std::nullopt};
}

}  // namespace

std::string_view NameWithoutExtension(std::string_view path) noexcept {
    return path.substr(FileNameStart(path), ExtensionStart(path) - FileNameStart(path));
}

bool IsReFilePath(std::string_view path) noexcept {
    const std::string_view name = path.substr(FileNameStart(path));
    return name.size() > 3 && name[name.size() - 3] == '.' &&
           (name[name.size() - 2] | 0x20) == 'r' && (name[name.size() - 1] | 0x20) == 'e';
}

bool FitsItsKind(bool midi, std::uint64_t size, ReadFailure& failure) {
    if (midi && size > kLargestMidiFile) {
        failure = TooLarge(size, "the MIDI file of a song", kLargestMidiFile);
        return false;
    }
    if (!midi && size > kReMaxFileSize) {
        failure = TooLarge(size, "an RE file", kReMaxFileSize);
        return false;
    }
    return true;
}

bool ReadMidiBytes(std::span<const std::uint8_t> bytes, std::string_view path, Tune& tune,
                   ReadFailure& failure, MidiReading* midi) {
    MidiOptions options = midi != nullptr ? midi->options : MidiOptions{};
    options.fallbackTitle = NameWithoutExtension(path);
    MidiReport report;
    if (!ReadMidi(bytes, options, tune, report, failure)) {
        return false;
    }
    if (midi != nullptr) {
        midi->warnings = std::move(report.warnings);
    }
    return true;
}

bool ReadReBytes(std::span<const std::uint8_t> bytes, Tune& tune, ReadFailure& failure,
                 ReEntries entries) {
    std::int32_t id = 0;
    if (entries == ReEntries::kForWriting) {
        return ReadReFile(bytes, tune, id, failure);
    }
    Tune read;
    ReFileDetails details;
    if (!ReadReFile(bytes, read, id, failure, details)) {
        return false;
    }
    // The file's own entries: a pause that reading adds for the writer's sake is not heard.
    tune.name = read.name;
    tune.code = read.code;
    tune.notes.Clear();
    for (const NoteEntry& entry : StreamEntries(read, details)) {
        tune.notes.Append(entry);
    }
    return true;
}

bool ReadTuneBytes(std::span<const std::uint8_t> bytes, std::string_view path, bool reFile,
                   Tune& tune, ReadFailure& failure, MidiReading* midi, ReEntries entries) {
    if (midi != nullptr) {
        midi->warnings.clear();
    }
    const bool isMidi = LooksLikeMidi(bytes);
    if (!isMidi && !reFile) {
        MemorySource source(bytes);
        return ReadRttl(source, tune, failure);
    }
    if (!FitsItsKind(isMidi, bytes.size(), failure)) {
        return false;
    }
    return isMidi ? ReadMidiBytes(bytes, path, tune, failure, midi)
                  : ReadReBytes(bytes, tune, failure, entries);
}

bool ConvertSourceBytes(std::span<const std::uint8_t> bytes, std::string_view path,
                        std::int32_t currentId, std::vector<std::uint8_t>& reFile,
                        ReadFailure& failure, MidiReading* midi) {
    reFile.clear();
    Tune tune;
    if (!ReadTuneBytes(bytes, path, false, tune, failure, midi)) {
        return false;
    }
    MemoryFile image;
    WriteReFile(image, tune, currentId);
    reFile.assign(image.Bytes().begin(), image.Bytes().end());
    return true;
}

}  // namespace tunewright
