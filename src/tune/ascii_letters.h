// Names from outside RTTL (a MIDI track's name, a file's name) in the ASCII letters a tune's
// title keeps: "Für Elise" gives "Fur Elise", "Lindenstraße" "Lindenstrasse". A small table of
// its own, as neither ICU nor iconv is there on every system Tunewright runs on, and iconv's
// answer depends on the locale.
#pragma once

#include <string>
#include <string_view>

namespace tunewright {

// `bytes` read as UTF-8 when they are valid UTF-8, else as Windows-1252, each character outside
// ASCII replaced by the ASCII letters it is written with (an accent or a stroke left off, a
// ligature spelt out) or left out when it has none. ASCII bytes stay as they are.
std::string AsciiLetters(std::string_view bytes);

}  // namespace tunewright
