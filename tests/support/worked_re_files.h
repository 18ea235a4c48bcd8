// The worked examples of the RE layout: an RTTL source, the tune it reads into and the RE file
// that tune is written as, byte for byte. The writer's, the reader's and the end-to-end tests all
// hold the program to these same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/test_files.h"
#include "tune/tune.h"

namespace tunewright::testing {

struct WorkedReFile {
    std::string_view rttl;
    std::int32_t id;  // the identifier the file is written with
    std::string_view name;
    std::array<std::uint8_t, kCodeLength> code;
    std::vector<NoteEntry> notes;
    Bytes bytes;

    [[nodiscard]] Tune MakeTune() const {
        Tune tune;
        tune.name = name;
        tune.code = code;
        for (const NoteEntry& entry : notes) {
            tune.notes.Append(entry);
        }
        return tune;
    }
};

// Four quarter notes at tempo 120, 62 units each: the sum reaches 124 at the second entry, so
// 0A FE precedes it, and 248 at the last one, which opens nothing because it is last. 48 bytes:
// the name at 17..20, the stream from byte 28, the closing bytes at 38..44, three bytes of fill.
inline const WorkedReFile kTestFile = {
    "Test:d=4,o=5,b=120:c,d,e,f\n",
    100,
    "Test",
    {'T', 'E', 'S', 'T'},
    {{126, 62}, {128, 62}, {130, 62}, {131, 62}},
    {
        0x00, 0x00, 0x00, 0x64,                    // identifier 100
        0x00, 0x00, 0x00, 0x30,                    // file length 48
        0x54, 0x45, 0x53, 0x54,                    // code "TEST"
        0x00, 0x00, 0x00, 0x00,                    //
        0x05,                                      // name length + 1
        0x54, 0x65, 0x73, 0x74,                    // name "Test"
        0x00,                                      //
        0x00, 0x02, 0xFC, 0x09,                    //
        0x0A, 0x01,                                // stretch opens
        0x7E, 0x3E,                                // c5, 62 units: sum 62
        0x0A, 0xFE,                                // sum 124 reaches 120
        0x80, 0x3E,                                // d5
        0x82, 0x3E,                                // e5
        0x83, 0x3E,                                // f5: sum 248, but last, so no new stretch
        0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,  // closing bytes
        0xFF, 0xFF, 0xFF,                          // fill to a multiple of 4
    },
};

// Six entries of 75 units: the marks open and close stretches in both orders. 52 bytes, no fill.
inline const WorkedReFile kSixFile = {
    "Six:d=4,o=5,b=100:c,d,e,f,g,a\n",
    7,
    "Six",
    {'S', 'I', 'X', ' '},
    {{126, 75}, {128, 75}, {130, 75}, {131, 75}, {133, 75}, {135, 75}},
    {
        0x00, 0x00, 0x00, 0x07,                    // identifier 7
        0x00, 0x00, 0x00, 0x34,                    // file length 52
        0x53, 0x49, 0x58, 0x20,                    // code "SIX "
        0x00, 0x00, 0x00, 0x00,                    //
        0x04,                                      // name length + 1
        0x53, 0x69, 0x78,                          // name "Six"
        0x00,                                      //
        0x00, 0x02, 0xFC, 0x09,                    //
        0x0A, 0x01,                                // stretch opens
        0x7E, 0x4B,                                // sum 75
        0x0A, 0xFE, 0x80, 0x4B,                    // sum 150
        0x0A, 0x01, 0x82, 0x4B,                    // sum 225: new stretch, sum back to 0
        0x83, 0x4B,                                // sum 75
        0x0A, 0xFE, 0x85, 0x4B,                    // sum 150
        0x87, 0x4B,                                // sum 225 at the last entry: nothing
        0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,  // closing bytes, no fill needed
    },
};

// The smallest RE file: an empty title and no notes, 36 bytes.
inline const WorkedReFile kEmptyFile = {
    ":d=4,o=5,b=100:\n",
    0,
    "",
    {' ', ' ', ' ', ' '},
    {},
    {
        0x00, 0x00, 0x00, 0x00,                    // identifier 0
        0x00, 0x00, 0x00, 0x24,                    // file length 36
        0x20, 0x20, 0x20, 0x20,                    // code of an empty title
        0x00, 0x00, 0x00, 0x00,                    //
        0x01,                                      // empty name
        0x00,                                      //
        0x00, 0x02, 0xFC, 0x09,                    //
        0x0A, 0x01,                                // stretch opens
        0x0A, 0xFE,                                // and is closed with no entry
        0x0A, 0x0A, 0x40, 0x2D, 0x07, 0x0B, 0xFF,  // closing bytes
        0xFF, 0xFF, 0xFF,                          // fill
    },
};

inline const WorkedReFile* const kWorkedReFiles[] = {&kTestFile, &kSixFile, &kEmptyFile};

}  // namespace tunewright::testing
