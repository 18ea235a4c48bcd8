// An RE file's tune back as RTTL text: one line that the reader turns into the same tune again,
// so that converting it writes the same RE file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tune/tune.h"

namespace tunewright {

struct RttlLine {
    // "NAME:d=D,o=O,b=T:NOTES\n".
    std::string text;
    // How many entries of the file reading `text` gives differently (or not at all, or in
    // excess): 0 for every file a converter wrote. A file that no single tempo and default
    // duration reproduce gets the closest tune with standard durations at a standard tempo.
    std::size_t differingEntries = 0;
    // Whether the name or the code cannot come from a title: a name with a ':' or a byte outside
    // 0x20..0x7F, or a code that is not the name's first four bytes masked with 0xDF.
    bool titleDiffers = false;
    // The header's default duration and tempo.
    std::uint32_t defaultDuration = 0;
    std::uint32_t tempo = 0;
    // Whether the default duration, and so every note's, is one of 1, 2, 4, 8, 16 and 32, which
    // is all that most players read: false only when no tempo gives the file with these.
    bool standardDurations = true;
    // Whether the tempo is one of the 32 standard ones (25, 28, 31 ... 800, 900), which some
    // players insist on: false only when no standard tempo gives the file.
    bool standardTempo = true;
};

// A tune as RTTL. `pauseAdded` says that the tune's last entry is a one-unit pause that stands
// for a pause the tune's file left out (an RE file read back), so the text leaves it out too. The
// title is the tune's name. Of the texts that give every entry back, the one chosen has standard
// durations (1, 2, 4, 8, 16, 32, dotted or not) for the default and every note; then the fewest
// dotted notes; then a standard tempo; then the fewest notes with a duration of their own; then,
// of a tempo and its double, the one nearer 130; then the shortest. The default duration takes
// another value only where no standard one gives every entry. The one-unit pauses that reading
// puts between repeated notes are left out, since reading puts them back.
RttlLine WriteRttl(const Tune& tune, bool pauseAdded);

}  // namespace tunewright
