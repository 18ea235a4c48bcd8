#include "re/re_writer.h"

#include <span>

namespace tunewright {

namespace {

constexpr std::uint8_t kMark = 0x0A;
constexpr std::uint8_t kStretchStart = 0x01;  // 0x0A 0x01 opens a stretch of the stream
constexpr std::uint8_t kStretchLong = 0xFE;   // 0x0A 0xFE once a stretch has run long
constexpr std::uint8_t kHeadTrailer[] = {0x00, 0x02, 0xFC, 0x09};
constexpr std::uint8_t kClosing[] = {0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF};
constexpr std::int32_t kStretchLimit = 200;
constexpr std::int32_t kLongStretch = 120;

void WriteBigEndian32(MemoryFile& output, std::uint32_t value) {
    output.WriteByte(static_cast<std::uint8_t>(value >> 24));
    output.WriteByte(static_cast<std::uint8_t>(value >> 16));
    output.WriteByte(static_cast<std::uint8_t>(value >> 8));
    output.WriteByte(static_cast<std::uint8_t>(value));
}

void WriteBytes(MemoryFile& output, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        output.WriteByte(byte);
    }
}

void WriteMark(MemoryFile& output, std::uint8_t kind) {
    output.WriteByte(kMark);
    output.WriteByte(kind);
}

}  // namespace

void WriteReFile(MemoryFile& output, const Tune& tune, std::int32_t currentId) {
    WriteBigEndian32(output, static_cast<std::uint32_t>(currentId));
    WriteBigEndian32(output, 0);  // the file length, patched at the end
    WriteBytes(output, tune.code);
    WriteBigEndian32(output, 0);
    output.WriteByte(static_cast<std::uint8_t>(tune.name.size() + 1));
    for (const char c : tune.name) {
        output.WriteByte(static_cast<std::uint8_t>(c));
    }
    output.WriteByte(0x00);
    WriteBytes(output, kHeadTrailer);
    WriteMark(output, kStretchStart);

    // A pause at the very end is left out: the closing bytes end the tune anyway.
    std::span<const NoteEntry> entries = tune.notes.Entries();
    if (!entries.empty() && entries.back().pitch == kPausePitch) {
        entries = entries.first(entries.size() - 1);
    }

    std::int32_t stretch = 0;
    bool pending = true;  // the head ended with a 0x0A 0x01 that has had no 0x0A 0xFE yet
    for (std::size_t k = 0; k < entries.size(); ++k) {
        stretch += entries[k].duration;
        // Tested before the long-stretch mark: a jump past 200 opens a new stretch directly.
        if (stretch >= kStretchLimit && k + 1 < entries.size()) {
            WriteMark(output, kStretchStart);
            pending = true;
            stretch = 0;
        }
        if (stretch >= kLongStretch && pending) {
            WriteMark(output, kStretchLong);
            pending = false;
        }
        output.WriteByte(entries[k].pitch);
        output.WriteByte(entries[k].duration);
    }
    if (pending) {
        WriteMark(output, kStretchLong);
    }

    WriteBytes(output, kClosing);
    while (output.Size() % 4 != 0) {
        output.WriteByte(0xFF);
    }
    const std::size_t size = output.Size();
    output.Seek(4);
    WriteBigEndian32(output, static_cast<std::uint32_t>(size));
}

}  // namespace tunewright
