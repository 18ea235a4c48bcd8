/*
 * Serializes a tune front to back into a memory file: head, note stream with its marks, closing
 * bytes, fill. The length field goes out as zero and is overwritten last, because the size is
 * known only after the fill. Where marks fall is decided by a single ReMarkRule, asked before each
 * entry in order and once more after the last.
 */
#include "re/re_writer.h"

#include <span>

#include "re/layout.h"

namespace tunewright {

namespace {

void WriteBytes(MemoryFile& output, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        output.WriteByte(byte);
    }
}

void WriteBigEndian32(MemoryFile& output, std::uint32_t value) {
    WriteBytes(output, BigEndian32(value));
}

void WriteMark(MemoryFile& output, std::uint8_t kind) {
    output.WriteByte(kReMark);
    output.WriteByte(kind);
}

}  // namespace

void WriteReFile(MemoryFile& output, const Tune& tune, std::int32_t currentId) {
    WriteBigEndian32(output, static_cast<std::uint32_t>(currentId));
    WriteBigEndian32(output, 0);  // the file length, patched at the end
    WriteBytes(output, tune.code);
    WriteBigEndian32(output, 0);
    // Counts the zero byte that follows the name as well: "abc" is stored with 4.
    output.WriteByte(static_cast<std::uint8_t>(tune.name.size() + 1));
    for (const char c : tune.name) {
        output.WriteByte(static_cast<std::uint8_t>(c));
    }
    output.WriteByte(0x00);
    WriteBytes(output, kReHeadEnd);
    WriteMark(output, kReStretchMark);

    const std::span<const NoteEntry> entries = ReStreamEntries(tune.notes.Entries());
    ReMarkRule marks;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (const auto mark = marks.BeforeEntry(entries[k].duration, k + 1 == entries.size())) {
            WriteMark(output, *mark);
        }
        output.WriteByte(entries[k].pitch);
        output.WriteByte(entries[k].duration);
    }
    if (marks.LongMarkDueAtEnd()) {
        WriteMark(output, kReLongMark);
    }

    WriteBytes(output, kReClosing);
    while (output.Size() % kReSizeMultiple != 0) {
        output.WriteByte(kReFillByte);
    }
    // Taken after the fill, so the padding counts: 157 bytes padded to a multiple of four are
    // recorded as 160.
    const std::size_t size = output.Size();
    output.Seek(kReLengthOffset);
    WriteBigEndian32(output, static_cast<std::uint32_t>(size));
}

}  // namespace tunewright
