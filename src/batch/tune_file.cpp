#include "batch/tune_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "common/errors.h"
#include "files/file.h"
#include "midi/midi_layout.h"
#include "re/layout.h"
#include "rttl/rttl_reader.h"

namespace tunewright {

namespace {

// The first bytes of a source, taken to tell its kind, then the rest of it: a reader gets the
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

// A MIDI header chunk's bytes, or fewer when the source is shorter, taken from the start of
// `source` to tell its kind.
struct SourceHead {
    std::array<std::uint8_t, midi::kHeaderChunkBytes> bytes{};
    std::size_t size = 0;

    explicit SourceHead(ByteSource& source) {
        while (size < bytes.size() && !source.AtEnd()) {
            bytes[size++] = source.ReadByte();
        }
    }

    [[nodiscard]] std::span<const std::uint8_t> Taken() const noexcept {
        return {bytes.data(), size};
    }
};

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

// `head` and the rest of `source` after it, when the whole is no larger than a file of its kind,
// MIDI or RE, may be.
bool ReadRest(const SourceHead& head, SourceFile& source, std::vector<std::uint8_t>& bytes,
              ReadFailure& failure) {
    if (!FitsItsKind(LooksLikeMidi(head.Taken()), source.Size(), failure)) {
        return false;
    }
    AppendTheRest(source, head.Taken(), bytes);
    return true;
}

}  // namespace

bool ReadReFileBytes(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure) {
    if (!FitsItsKind(false, source.Size(), failure)) {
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

bool ReadTune(SourceFile& source, bool reFile, Tune& tune, ReadFailure& failure, MidiReading* midi,
              ReEntries entries) {
    if (midi != nullptr) {
        midi->warnings.clear();
    }
    // A MIDI file is told by its header chunk, whatever its name: an RTTL tune titled "MThd"
    // has no binary length after it.
    const SourceHead head(source);
    const bool isMidi = LooksLikeMidi(head.Taken());
    if (!isMidi && !reFile) {
        ResumedSource whole(head.Taken(), source);
        return ReadRttl(whole, tune, failure);
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadRest(head, source, bytes, failure)) {
        return false;
    }
    return isMidi ? ReadMidiBytes(bytes, source.Path(), tune, failure, midi)
                  : ReadReBytes(bytes, tune, failure, entries);
}

bool ReadTuneToWrite(SourceFile& source, const OutputFile& output, std::string_view kind,
                     bool reFile, Tune& tune, ReadFailure& failure, MidiReading* midi,
                     ReEntries entries) {
    bool read = false;
    if (output.IsSameFileAs(source)) {
        failure = {std::string(kind) + " would replace its own source", std::nullopt};
    } else {
        read = ReadTune(source, reFile, tune, failure, midi, entries);
    }
    source.Close();
    return read;
}

bool ReadWholeSource(SourceFile& source, std::vector<std::uint8_t>& bytes, ReadFailure& failure) {
    // Larger than an RE file, it may still be a MIDI file: only the head that tells is read
    // before the size is judged.
    if (source.Size() > kReMaxFileSize) {
        source.LimitNextRead(midi::kHeaderChunkBytes);
    }
    const SourceHead head(source);
    return ReadRest(head, source, bytes, failure);
}

bool ReadTuneFile(const std::string& path, Tune& tune, ReadFailure& failure, MidiReading* midi,
                  ReEntries entries) {
    SourceFile source(path);
    const bool read = ReadTune(source, IsReFilePath(path), tune, failure, midi, entries);
    source.Close();
    return read;
}

}  // namespace tunewright
