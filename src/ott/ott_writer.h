// A tune as a Smart Messaging ringing tone (an .ott file) that reads back into the same entries
// wherever the layout can carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tune/tune.h"

namespace tunewright {

struct OttBytes {
    std::vector<std::uint8_t> bytes;
    std::size_t differingEntries =
        0;  // entries that reading `bytes` gives differently: 0 when exact
    std::vector<std::string> warnings;
};

// `pauseAdded` as for WriteRttl (src/rttl/rttl_writer.h): the tune's last entry is a one-unit
// pause standing for a pause its file left out, so any closing pause stands for it.
//
// The song's tempo is the standard one whose note values give the most entries back
// (ChooseNoteValues of tune/note_values.h, as for the other formats that write note values); a
// note that it does not give gets a standard tempo of its own that does, where one exists. A
// duration that no note value at any standard tempo gives (101 units, say) takes the nearest at
// the song's tempo, with a warning. Notes above b7 (c8 to d8), which no scale holds, move the
// whole tune down an octave where all of it then fits f4 to b7, else only those notes, with a
// warning. The one-unit pauses that reading puts between two equal notes are left out, since
// reading puts them back. The song is one pattern, played once, unless it takes more than the
// 255 instructions a pattern holds: then it is several in a row (which Gammu, reading only one,
// refuses).
OttBytes WriteOtt(const Tune& tune, bool pauseAdded);

}  // namespace tunewright
