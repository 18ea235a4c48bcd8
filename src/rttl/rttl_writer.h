// An RE file's tune back as RTTL text: one line that the reader turns into the same tune again,
// so that converting it writes the same RE file.
#pragma once

#include <cstddef>
#include <string>

#include "tune/tune.h"

namespace tunewright {

struct RttlLine {
    // "NAME:d=D,o=O,b=T:NOTES\n".
    std::string text;
    // How many entries of the file reading `text` gives differently (or not at all, or in
    // excess): 0 for every file a converter wrote. A file that no single tempo and default
    // duration reproduce gets the closest tune.
    std::size_t differingEntries = 0;
    // Whether the name or the code cannot come from a title: a name with a ':' or a byte outside
    // 0x20..0x7F, or a code that is not the name's first four bytes masked with 0xDF.
    bool titleDiffers = false;
};

// A tune as RTTL. `pauseAdded` says that the tune's last entry is a one-unit pause that stands
// for a pause the tune's file left out (an RE file read back), so the text leaves it out too. The
// title is the tune's name; the tempo and the default duration and octave are chosen so that every
// entry's duration byte comes from a standard duration (1, 2, 4, 8, 16, 32, dotted or not) or from
// the default duration, which may take any value. The one-unit pauses that reading puts between
// repeated notes are left out, since reading puts them back.
RttlLine WriteRttl(const Tune& tune, bool pauseAdded);

}  // namespace tunewright
