// A tune as an iMelody file that the reader turns into the same tune again wherever one does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tune/tune.h"

namespace tunewright {

struct ImelodyText {
    std::string text;  // the whole file, CR LF line ends
    std::size_t differingEntries =
        0;  // entries that reading `text` gives differently: 0 when exact
    std::vector<std::string> warnings;
};

// `pauseAdded` as for WriteRttl (src/rttl/rttl_writer.h): the tune's last entry is a one-unit
// pause that stands for one its RE file left out.
//
// The BEAT (25 to 900) and note values are those that give every entry back, where some do (see
// ChooseNoteValues, tune/note_values.h), else the closest; STYLE:S0, one MELODY line, no repeat
// blocks. The one-unit pauses that reading puts between equal notes are left out, since reading
// puts them back, and a note or rest that reading cut into entries of 255 units is one again.
ImelodyText WriteImelody(const Tune& tune, bool pauseAdded);

}  // namespace tunewright
