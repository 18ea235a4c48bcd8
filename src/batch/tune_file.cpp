#include "batch/tune_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "common/errors.h"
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

// The format of `source`, once its head is taken; false, with `failure`, for a file larger than
// the format allows.
bool Judge(const SourceHead& head, const SourceFile& source, const FormatRow*& format,
           ReadFailure& failure) {
    format = &ProbeFormat(head.Taken(), source.Size(), source.Path());
    return FitsItsFormat(*format, source.Size(), failure);
}

// `bytes` becomes `start` followed by what is left of `source`, whose size was checked first.
void AppendTheRest(SourceFile& source, std::span<const std::uint8_t> start,
                   std::vector<std::uint8_t>& bytes) {
    try {
        bytes.assign(start.begin(), start.end());
        source.AppendRest(bytes);
    } catch (const std::bad_alloc&) {
        throw IoError("cannot read", source.Path(), std::strerror(ENOMEM));
    }
}

}  // namespace

bool ReadReFileBytes(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure) {
    if (!FitsItsFormat(ReFormat(), source.Size(), failure)) {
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
    StartReading(midi, failure);
    const SourceHead head(source);
    const FormatRow* format = nullptr;
    if (!Judge(head, source, format, failure)) {
        if (midi != nullptr) {
            midi->format = format;
        }
        return false;
    }
    try {
        if (midi != nullptr && midi->keepMidiBytes && format == &MidiFormat()) {
            AppendTheRest(source, head.Taken(), midi->midiBytes);
            MemorySource bytes(midi->midiBytes);
            return ReadAsFormat(*format, bytes, source.Path(), tune, failure, midi, entries);
        }
        ResumedSource whole(head.Taken(), source);
        return ReadAsFormat(*format, whole, source.Path(), tune, failure, midi, entries);
    } catch (const std::bad_alloc&) {
        throw IoError("cannot read", source.Path(), std::strerror(ENOMEM));
    }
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

bool ReadWholeSource(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure) {
    const SourceHead head(source);
    const FormatRow* judged = nullptr;
    if (!Judge(head, source, judged, failure)) {
        return false;
    }
    AppendTheRest(source, head.Taken(), bytes);
    return true;
}

const FormatRow& FormatOfFile(const std::string& path) {
    SourceFile source(path);
    const SourceHead head(source);
    const FormatRow& format = ProbeFormat(head.Taken(), source.Size(), source.Path());
    source.Close();
    return format;
}

bool ReadTuneFile(const std::string& path, Tune& tune, ReadFailure& failure, MidiReading* midi,
                  ReEntries entries) {
    SourceFile source(path);
    const bool read = ReadTune(source, tune, failure, midi, entries);
    source.Close();
    return read;
}

}  // namespace tunewright
