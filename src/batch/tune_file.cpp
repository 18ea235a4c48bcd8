#include "batch/tune_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "files/file.h"

namespace tunewright {

namespace {

// The first bytes of a source, taken to tell its format, then the rest of it: a reader gets the
// whole source, its offsets counted from the first byte, as if nothing had been taken.
class ResumedSource final : public ByteSource {
public:
    ResumedSource(std::span<const std::uint8_t> head, ByteSource& rest) : rest_(rest) {
        SetSize(rest.Size());
        SetWindow(head.data(), head.data() + head.size());
    }

private:
    void Refill() override {
        std::size_t count = 0;
        while (count < buffer_.size() && !rest_.AtEnd()) {
            buffer_[count++] = rest_.ReadByte();
        }
        if (count == 0) {
            // Past the end: the source raises its own error, naming its file.
            buffer_[count++] = rest_.ReadByte();
        }
        SetWindow(buffer_.data(), buffer_.data() + count);
    }

    ByteSource& rest_;
    std::array<std::uint8_t, 4096> buffer_{};
};

// The probe's bytes, or fewer when the source is shorter, taken from the start of `source`. A
// file larger than any RE file may be refused by its size once its format is known: only these
// bytes are read of it first, not a whole buffer.
struct SourceHead {
    std::array<std::uint8_t, kProbeBytes> bytes{};
    std::size_t size = 0;

    explicit SourceHead(SourceFile& source) {
        if (source.Size() > ReFormat().largestFile) {
            source.LimitNextRead(kProbeBytes);
        }
        while (size < bytes.size() && !source.AtEnd()) {
            bytes[size++] = source.ReadByte();
        }
    }

    [[nodiscard]] std::span<const std::uint8_t> Taken() const noexcept {
        return {bytes.data(), size};
    }
};

// "the file holds 20000 bytes, more than an RE file ever holds (10240)"
ReadFailure TooLarge(std::uint64_t size, std::string_view kind, std::uint64_t limit) {
    return {"the file holds " + std::to_string(size) + " bytes, more than " + std::string(kind) +
                " ever holds (" + std::to_string(limit) + ")",
            std::nullopt};
}

// The format of `source`, once its head is taken; false, with `failure`, for a file larger than
// the format allows.
bool Judge(const SourceHead& head, const SourceFile& source, const FormatRow*& format,
           ReadFailure& failure) {
    format = &ProbeFormat(head.Taken(), source.Size(), source.Path());
    if (source.Size() > format->largestFile) {
        failure = TooLarge(source.Size(), format->aFile, format->largestFile);
        return false;
    }
    return true;
}

// `bytes` becomes `start` followed by what is left of `source`, whose size was checked first.
void AppendTheRest(SourceFile& source, std::span<const std::uint8_t> start,
                   std::vector<std::uint8_t>& bytes) {
    try {
        bytes.assign(start.begin(), start.end());
        bytes.reserve(static_cast<std::size_t>(source.Size()));
        while (!source.AtEnd()) {
            bytes.push_back(source.ReadByte());
        }
    } catch (const std::bad_alloc&) {
        throw IoError("cannot read", source.Path(), std::strerror(ENOMEM));
    }
}

// The file's own entries: a pause that reading adds for the writer's sake is not heard.
void LeaveOutAddedPause(Tune& tune) {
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
    return path.substr(FileNameStart(path), ExtensionStart(path) - FileNameStart(path));
}

bool ReadReFileBytes(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure) {
    if (source.Size() > ReFormat().largestFile) {
        failure = TooLarge(source.Size(), ReFormat().aFile, ReFormat().largestFile);
        return false;
    }
    AppendTheRest(source, {}, bytes);
    return true;
}

bool ReadReFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                     ReadFailure& failure) {
    SourceFile source(path);
    const bool read = ReadReFileBytes(source, bytes, failure);
    source.Close();
    return read;
}

bool ReadTune(SourceFile& source, Tune& tune, ReadFailure& failure, MidiReading* midi,
              ReEntries entries) {
    if (midi != nullptr) {
        midi->warnings.clear();
        midi->found = TuneRead();
        midi->format = nullptr;
        midi->midiBytes.clear();
    }
    // Nothing of the failure of a file before, its place or its hint, stays for this one.
    failure = ReadFailure();
    const SourceHead head(source);
    const FormatRow* format = nullptr;
    if (!Judge(head, source, format, failure)) {
        if (midi != nullptr) {
            midi->format = format;
        }
        return false;
    }
    ReadOptions options;
    if (midi != nullptr) {
        options.midi = midi->options;
    }
    options.midi.fallbackTitle = NameWithoutExtension(source.Path());
    TuneRead found;
    bool read = false;
    try {
        if (midi != nullptr && midi->keepMidiBytes && format == &MidiFormat()) {
            AppendTheRest(source, head.Taken(), midi->midiBytes);
            MemorySource bytes(midi->midiBytes);
            read = format->read(bytes, options, tune, found, failure);
        } else {
            ResumedSource whole(head.Taken(), source);
            read = format->read(whole, options, tune, found, failure);
        }
    } catch (const std::bad_alloc&) {
        throw IoError("cannot read", source.Path(), std::strerror(ENOMEM));
    }
    if (read && found.pauseAdded && entries == ReEntries::kHeard) {
        LeaveOutAddedPause(tune);
        found.pauseAdded = false;
    }
    if (midi != nullptr) {
        midi->format = format;
        if (read) {
            midi->warnings = std::move(found.warnings);
            found.warnings.clear();
            midi->found = std::move(found);
        }
    }
    return read;
}

bool ReadTuneToWrite(SourceFile& source, const OutputFile& output, std::string_view kind,
                     Tune& tune, ReadFailure& failure, MidiReading* midi, ReEntries entries) {
    bool read = false;
    if (output.IsSameFileAs(source)) {
        failure = {std::string(kind) + " would replace its own source", std::nullopt};
    } else {
        read = ReadTune(source, tune, failure, midi, entries);
    }
    source.Close();
    return read;
}

bool ReadWholeSource(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure,
                     const FormatRow** format) {
    const SourceHead head(source);
    const FormatRow* judged = nullptr;
    const bool fits = Judge(head, source, judged, failure);
    if (format != nullptr) {
        *format = judged;
    }
    if (!fits) {
        return false;
    }
    AppendTheRest(source, head.Taken(), bytes);
    return true;
}

bool ReadTuneFile(const std::string& path, Tune& tune, ReadFailure& failure, MidiReading* midi,
                  ReEntries entries) {
    SourceFile source(path);
    const bool read = ReadTune(source, tune, failure, midi, entries);
    source.Close();
    return read;
}

}  // namespace tunewright
