/*
 * Walks an RE file's bytes once, from the head to the doubled mark byte, and fills the tune as it
 * goes. A false answer leaves the name and entries read up to the fault in the tune, so callers
 * must look at the answer before using it.
 */
#include "sound/re_entries.h"

#include <string>

namespace tunewright {

namespace {

constexpr std::uint8_t kMarkByte = 0x0A;
constexpr std::size_t kNameLengthOffset = 16;
// After the name: its 0x00, the four fixed bytes 00 02 FC 09.
constexpr std::size_t kBytesAfterName = 5;

}  // namespace

bool ReadReEntries(std::span<const std::uint8_t> bytes, Tune& tune, ReadFailure& failure) {
    tune.name.clear();
    tune.notes.Clear();
    if (bytes.size() <= kNameLengthOffset) {
        failure = {"the file is too short for an RE head", bytes.size()};
        return false;
    }
    // The length byte counts the 0x00 after the name: a byte of 5 means a four-byte name at 17..20
    // and the first entry at 26.
    const std::size_t nameLength = bytes[kNameLengthOffset] - 1u;
    if (bytes[kNameLengthOffset] == 0 || nameLength > kMaxNameLength) {
        failure = {"the name length byte is not 1 to 13", kNameLengthOffset};
        return false;
    }
    const std::size_t nameStart = kNameLengthOffset + 1;
    std::size_t position = nameStart + nameLength + kBytesAfterName;
    if (position > bytes.size()) {
        failure = {"the file ends inside its head", bytes.size()};
        return false;
    }
    tune.name.assign(bytes.begin() + static_cast<std::ptrdiff_t>(nameStart),
                     bytes.begin() + static_cast<std::ptrdiff_t>(nameStart + nameLength));

    // Entries and marks in pairs until the mark byte meets its double, which opens the closing.
    while (position + 1 < bytes.size()) {
        const std::uint8_t first = bytes[position];
        const std::uint8_t second = bytes[position + 1];
        // A mark is known by its first byte alone; its second is skipped unless it is the mark
        // byte too. Bytes after that closing pair are not looked at.
        if (first == kMarkByte) {
            if (second == kMarkByte) {
                return true;
            }
        } else if (!tune.notes.Append({first, second})) {
            failure = {"the note stream holds more than 2500 entries", position};
            return false;
        }
        position += 2;
    }
    failure = {"the note stream has no closing bytes", bytes.size()};
    return false;
}

}  // namespace tunewright
