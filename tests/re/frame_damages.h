// Each way an RE file's frame can be damaged, applied to the worked "Test" file, with the reason
// and the offset the frame check gives. The frame check's tests and the reader's (which checks
// the frame first) both run this one table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "support/worked_re_files.h"

namespace tunewright::testing {

// One row of the table: a change to make to a good file, and the failure it must lead to.
struct ReDamage {
    const char* label;
    // Changes the bytes in place and may resize them, so each row needs a fresh copy of the worked
    // file. Several rows write at fixed positions up to 47, which only the full 48 bytes have.
    std::function<void(Bytes&)> apply;
    const char* reason;
    // None where the size alone says what is wrong.
    std::optional<std::uint64_t> offset;
};

// Writes the length big-endian into bytes 4 to 7, the highest byte first: 49 becomes 00 00 00 31.
// The file must hold at least 8 bytes, as nothing here checks it.
inline void SetLengthField(Bytes& file, std::uint32_t length) {
    file[4] = static_cast<std::uint8_t>(length >> 24);
    file[5] = static_cast<std::uint8_t>(length >> 16);
    file[6] = static_cast<std::uint8_t>(length >> 8);
    file[7] = static_cast<std::uint8_t>(length);
}

// kTestFile: 48 bytes, the name at 17..20, the stream from byte 28, the closing bytes at 38.
inline const std::vector<ReDamage>& FrameDamages() {
    // Where a group of bytes is wrong, the offset is the group's start: changing byte 24 gives 22,
    // and byte 27 gives 26. For the closing bytes it is the size, less the FF bytes at the end
    // (four at most), less 6: 48 - 1 - 6 = 41 with one FF left, 42 with none, and 38 with five.
    static const std::vector<ReDamage> damages = {
        {"a text file",
         [](Bytes& f) {
             // Bytes 4 to 7 are the letters "tone", 74 6F 6E 65, which read as a big-endian number
             // are 1953459813.
             f.assign({'r', 'i', 'n', 'g', 't', 'o', 'n', 'e', 's', '!', ' ', ' '});
         },
         "its length field says 1953459813 but it holds 12 bytes", 4},
        {"empty", [](Bytes& f) { f.clear(); }, "it holds 0 bytes, too few for an RE file's head",
         std::nullopt},
        {"one byte", [](Bytes& f) { f.resize(1); },
         "it holds 1 byte, too few for an RE file's head", std::nullopt},
        {"two bytes", [](Bytes& f) { f.resize(2); },
         "it holds 2 bytes, too few for an RE file's head", std::nullopt},
        {"truncated", [](Bytes& f) { f.resize(40); },
         "its length field says 48 but it holds 40 bytes", 4},
        {"length field too large", [](Bytes& f) { f[7] = 52; },
         "its length field says 52 but it holds 48 bytes", 4},
        {"short with a matching length field",
         [](Bytes& f) {
             f.resize(32);
             // The length field must follow the new size, or the length check would refuse the
             // file before its smallest size is looked at.
             SetLengthField(f, 32);
         },
         "it holds 32 bytes, fewer than the 36 of the smallest RE file", 32},
        {"size not a multiple of 4",
         [](Bytes& f) {
             f.push_back(0xFF);
             // With the field at 49 the lengths agree, and only the multiple of 4 is left to fail.
             SetLengthField(f, 49);
         },
         "it holds 49 bytes, which is not a multiple of 4", 49},
        {"zero bytes after the code", [](Bytes& f) { f[14] = 1; },
         "the four bytes after the code are not zero", 14},
        {"name length byte 0", [](Bytes& f) { f[16] = 0; },
         "the name's length byte says 0 where 1 to 13 (the name's length plus one) belong", 16},
        {"name length byte 14", [](Bytes& f) { f[16] = 14; },
         "the name's length byte says 14 where 1 to 13 (the name's length plus one) belong", 16},
        {"name length one too short", [](Bytes& f) { f[16] = 4; },
         "the name is not followed by a zero byte", 20},
        {"head end", [](Bytes& f) { f[24] = 0xFD; }, "the head does not end with 00 02 FC 09", 22},
        {"first mark", [](Bytes& f) { f[27] = 0xFE; },
         "the note stream does not start with the mark 0A 01", 26},
        {"closing byte", [](Bytes& f) { f[40] = 0x41; },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         38},
        {"no closing bytes before the fill",
         [](Bytes& f) {
             f.resize(40);
             // Eight bytes bring the file back to 48, so the length field still holds. The last
             // two are FF, which puts the closing bytes at 48 - 2 - 6 = 40, where 7E stands
             // instead.
             f.insert(f.end(), {0x7E, 0x3E, 0x80, 0x3E, 0x82, 0x3E, 0xFF, 0xFF});
         },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         40},
        {"fill byte not FF", [](Bytes& f) { f[46] = 0xFE; },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         41},
        {"no fill at all", [](Bytes& f) { f[47] = 0x00; },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         42},
        {"five bytes FF", [](Bytes& f) { f[43] = 0xFF; },
         "the file does not end with the closing bytes 0A 0A 40 2D 07 0B and one to four bytes FF",
         38},
    };
    // The table is built on the first call and lasts until the program ends, so callers may keep
    // the reference.
    return damages;
}

}  // namespace tunewright::testing
